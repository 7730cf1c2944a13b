// kuti as a CommonJS module, for Node.js's require: loads kuti.wasm, in the
// package's top folder one up from this file, at once, synchronously, as
// require does.
'use strict';
const {readFileSync} = require('node:fs');
const {join} = require('node:path');
const {makeKuti, noStream} = require('./core.cjs');
const {version} = require('./version.cjs');

const wasmModule = new WebAssembly.Module(readFileSync(join(__dirname, '..', 'kuti.wasm')));
const shared = new WebAssembly.Instance(wasmModule, noStream);
shared.exports._initialize();

module.exports = makeKuti(shared, (imports) => WebAssembly.instantiate(wasmModule, imports), version);
