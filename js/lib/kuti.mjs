// kuti as an ES module for Node.js (and Deno and Bun, which take the
// package's "node" export): reads kuti.wasm, found through import.meta.url
// one folder up, in the package's top folder, before the module's importer
// runs. Every other importer gets browser.mjs, which carries the module
// inside.
import {readFile} from 'node:fs/promises';

import {makeKuti, noStream} from './core.mjs';
import {version as packageVersion} from './version.mjs';

const wasmModule = await WebAssembly.compile(await readFile(new URL('../kuti.wasm', import.meta.url)));
const shared = await WebAssembly.instantiate(wasmModule, noStream);
shared.exports._initialize();

const kuti = makeKuti(shared, (imports) => WebAssembly.instantiate(wasmModule, imports), packageVersion);

export const {spell, spellMany, SpellStream, NotANumberError, version} = kuti;
