// kuti as an ES module, for Node.js, browsers and Deno: loads kuti.wasm from
// beside this file, found through import.meta.url, before the module's
// importer runs.
import {makeKuti, noStream} from './core.mjs';
import {version as packageVersion} from './version.mjs';

const wasmUrl = new URL('../kuti.wasm', import.meta.url);

async function compile() {
  if (wasmUrl.protocol === 'file:') {
    const {readFile} = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(wasmUrl));
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`kuti: cannot load ${wasmUrl}: HTTP ${response.status}`);
  // Compiled as it arrives where the server says application/wasm.
  if (WebAssembly.compileStreaming && response.headers.get('content-type') === 'application/wasm') {
    return WebAssembly.compileStreaming(response);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

const wasmModule = await compile();
const shared = await WebAssembly.instantiate(wasmModule, noStream);
shared.exports._initialize();

const kuti = makeKuti(shared, (imports) => WebAssembly.instantiate(wasmModule, imports), packageVersion);

export const {spell, spellMany, SpellStream, version} = kuti;
