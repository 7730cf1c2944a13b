// kuti as an ES module with its WebAssembly module inside: for browsers, web
// workers, and every bundler (esbuild, Vite, webpack) with no configuration.
// It imports no module of Node.js and fetches no file, so a bundle holds all
// it needs and runs wherever it is served from. The package's exports give it
// to any importer but Node.js's, which gets kuti.mjs and its kuti.wasm.
import {makeKuti, noStream} from './core.mjs';
import {version as packageVersion} from './version.mjs';
import {wasm} from './wasm.mjs';

// The module's bytes from wasm.mjs's base64 text.
function decoded(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const wasmModule = await WebAssembly.compile(decoded(wasm));
const shared = await WebAssembly.instantiate(wasmModule, noStream);
shared.exports._initialize();

const kuti = makeKuti(shared, (imports) => WebAssembly.instantiate(wasmModule, imports), packageVersion);

export const {spell, spellMany, SpellStream, NotANumberError, version} = kuti;
