// The package's files made from others at build time (cmake's wasm preset
// runs this): the version from the project's CMakeLists.txt, given as the
// argument, as lib/version.mjs and lib/version.cjs and in package.json;
// lib/numbers.mjs, the numbers of wasm/numbers.json; lib/core.cjs,
// lib/core.mjs converted to CommonJS by esbuild; lib/kuti.d.cts, the
// declarations for require, the same as lib/kuti.d.ts; and lib/wasm.mjs,
// kuti.wasm as base64 text for lib/browser.mjs; LICENSE, the project's, for
// the package's tarball.
import {readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

const version = process.argv[2];
if (!/^\d+\.\d+\.\d+$/.test(version ?? '')) {
  console.error('usage: node tools/build.mjs MAJOR.MINOR.PATCH');
  process.exit(2);
}
const here = (name) => new URL(`../${name}`, import.meta.url);

// Writes `text` to `name` unless it holds it already, so that make-like tools
// see no change.
function put(name, text) {
  let old = null;
  try {
    old = readFileSync(here(name), 'utf8');
  } catch {}
  if (old !== text) writeFileSync(here(name), text);
}

const notice = '// Made by tools/build.mjs: do not edit.\n';
put('lib/version.mjs', `${notice}export const version = '${version}';\n`);
put('lib/version.cjs', `${notice}'use strict';\nexports.version = '${version}';\n`);

// The numbers that the module and the JavaScript share, from
// wasm/numbers.json (js/CMakeLists.txt makes the C++ header of them).
const numbers = JSON.parse(readFileSync(here('wasm/numbers.json'), 'utf8'));
delete numbers.about;
put('lib/numbers.mjs', `${notice}export const numbers = ${JSON.stringify(numbers, null, 2)};\n`);

// The CommonJS core is lib/core.mjs converted by esbuild, a dev dependency
// from the lockfile: every form of export, whatever it is, converted as a
// compiler converts it. What core.mjs imports from lib/ is bundled in.
let esbuild;
try {
  esbuild = createRequire(import.meta.url)('esbuild');
} catch {
  console.error('tools/build.mjs: esbuild is not installed: run npm ci in js/ first');
  process.exit(1);
}
const core = esbuild.buildSync({
  entryPoints: [fileURLToPath(here('lib/core.mjs'))],
  bundle: true,
  format: 'cjs',
  platform: 'node',
  target: 'node18',
  write: false,
  logLevel: 'error',
}).outputFiles[0].text;
put('lib/core.cjs', `${notice}${core}`);

put('lib/wasm.mjs', `${notice}export const wasm =\n  '${readFileSync(here('kuti.wasm')).toString('base64')}';\n`);

put('LICENSE', readFileSync(here('../LICENSE'), 'utf8'));

put('lib/kuti.d.cts', readFileSync(here('lib/kuti.d.ts'), 'utf8'));

const packageJson = JSON.parse(readFileSync(here('package.json'), 'utf8'));
if (packageJson.version !== version) {
  packageJson.version = version;
  put('package.json', `${JSON.stringify(packageJson, null, 2)}\n`);
}
