// The package's files made from others at build time (cmake's wasm preset
// runs this): the version from the project's CMakeLists.txt, given as the
// argument, as lib/version.mjs and lib/version.cjs and in package.json;
// lib/core.cjs, the CommonJS copy of lib/core.mjs; lib/kuti.d.cts, the
// declarations for require, the same as lib/kuti.d.ts; and lib/wasm.mjs,
// kuti.wasm as base64 text for lib/browser.mjs; LICENSE, the project's, for
// the package's tarball.
import {readFileSync, writeFileSync} from 'node:fs';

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

const core = readFileSync(here('lib/core.mjs'), 'utf8');
const exported = [...core.matchAll(/^export (?:function|class|const) (\w+)/gm)].map((m) => m[1]);
if (exported.length === 0) throw new Error('lib/core.mjs exports nothing');
put(
  'lib/core.cjs',
  `${notice}'use strict';\n${core.replace(/^export (function|class|const) /gm, '$1 ')}\n` +
    `module.exports = {${exported.join(', ')}};\n`,
);

put('lib/wasm.mjs', `${notice}export const wasm =\n  '${readFileSync(here('kuti.wasm')).toString('base64')}';\n`);

put('LICENSE', readFileSync(here('../LICENSE'), 'utf8'));

put('lib/kuti.d.cts', readFileSync(here('lib/kuti.d.ts'), 'utf8'));

const packageJson = JSON.parse(readFileSync(here('package.json'), 'utf8'));
if (packageJson.version !== version) {
  packageJson.version = version;
  put('package.json', `${JSON.stringify(packageJson, null, 2)}\n`);
}
