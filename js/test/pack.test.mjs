// The tarball of npm pack, installed offline into a new project: import and
// require both, the command line, and the declarations under tsc --strict.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

import {assertAbout, stated} from './page_figures.mjs';

const packageFolder = fileURLToPath(new URL('..', import.meta.url));
const tsc = join(packageFolder, 'node_modules', 'typescript', 'bin', 'tsc');
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
const folder = mkdtempSync(join(tmpdir(), 'kuti-pack-'));
const project = join(folder, 'project');
let tarball;

const inProject = (command, args) => execFileSync(command, args, {cwd: project, encoding: 'utf8'});

before(() => {
  execFileSync(npm, ['pack', '--silent', '--pack-destination', folder], {cwd: packageFolder, stdio: 'ignore'});
  tarball = join(folder, readdirSync(folder).find((name) => name.endsWith('.tgz')));
  execFileSync('mkdir', [project]);
  writeFileSync(join(project, 'package.json'), JSON.stringify({name: 'uses-kuti', version: '1.0.0', private: true}));
  // Offline: nothing is fetched, nothing is compiled.
  execFileSync(npm, ['install', '--offline', '--no-audit', '--no-fund', '--ignore-scripts=false', tarball], {cwd: project, stdio: 'ignore'});
});
after(() => process.env.KUTI_KEEP || rmSync(folder, {recursive: true, force: true}));

test('the tarball is at most 112 KB and holds the package, its README and the project\'s LICENSE', (t) => {
  t.diagnostic(`the tarball: ${statSync(tarball).size} bytes`);
  assert.ok(statSync(tarball).size <= 112 * 1024, `${statSync(tarball).size} bytes`);
  const listing = execFileSync('tar', ['-tzf', tarball], {encoding: 'utf8'}).trim().split('\n').sort();
  assert.deepEqual(listing, [
    'package/LICENSE',
    'package/README.md',
    'package/bin/kuti.mjs',
    'package/kuti-cli.wasm',
    'package/kuti.wasm',
    'package/lib/browser.mjs',
    'package/lib/core.cjs',
    'package/lib/core.mjs',
    'package/lib/kuti.cjs',
    'package/lib/kuti.d.cts',
    'package/lib/kuti.d.ts',
    'package/lib/kuti.mjs',
    'package/lib/numbers.mjs',
    'package/lib/version.cjs',
    'package/lib/version.mjs',
    'package/lib/wasm.mjs',
    'package/package.json',
  ]);
  const installed = join(project, 'node_modules', 'kuti');
  assert.equal(readFileSync(join(installed, 'LICENSE'), 'utf8'), readFileSync(join(packageFolder, '..', 'LICENSE'), 'utf8'));
  assert.match(readFileSync(join(installed, 'README.md'), 'utf8'), /^# kuti for JavaScript\n/);
});

test('the sizes that doc/javascript.md gives are those of this build', (t) => {
  const tarballSize = statSync(tarball).size;
  const [packed] = stated(/kuti-VERSION\.tgz, about (\d+) KB/);
  assertAbout(t, 'the tarball', packed, tarballSize);
  const [packedAgain] = stated(/\(about (\d+) KB with both and `npx kuti`'s `kuti-cli\.wasm`\)/);
  assertAbout(t, 'the tarball, again', packedAgain, tarballSize);
  const [cli] = stated(/`kuti-cli\.wasm` \((\d+) KB; browsers never load it\)/);
  assertAbout(t, 'kuti-cli.wasm', cli, statSync(join(packageFolder, 'kuti-cli.wasm')).size);
  const module = readFileSync(join(packageFolder, 'kuti.wasm'));
  const [plain, gzipped] = stated(/The module is about (\d+) KB, (\d+) KB gzipped\./);
  assertAbout(t, 'kuti.wasm', plain, module.length);
  assertAbout(t, 'kuti.wasm gzipped', gzipped, gzipSync(module, {level: 9}).length);
});

test('import and require both give the package', () => {
  writeFileSync(join(project, 'esm.mjs'), `
import {spell, spellMany, SpellStream, version} from 'kuti';
const out = await new Response(new Response('38215 6173').body.pipeThrough(new SpellStream())).text();
console.log(JSON.stringify([spell(61734902), spellMany(new BigInt64Array([100n])), out, version]));
`);
  writeFileSync(join(project, 'cjs.cjs'), `
const {spell, spellMany, SpellStream, version} = require('kuti');
new Response(new Response('38215 6173').body.pipeThrough(new SpellStream())).text().then((out) =>
  console.log(JSON.stringify([spell(61734902), spellMany(new BigInt64Array([100n])), out, version])));
`);
  const expected = JSON.stringify([
    '6 kuti 17 lakh 34 hajar 9 shata 2',
    ['1 shata'],
    '  1. 38 hajar 2 shata 15\n  2. 6 hajar 1 shata 73\n',
    JSON.parse(execFileSync('node', ['-p', 'JSON.stringify(require("./package.json").version)'], {cwd: packageFolder, encoding: 'utf8'})),
  ]);
  assert.equal(inProject(process.execPath, ['esm.mjs']).trim(), expected);
  assert.equal(inProject(process.execPath, ['cjs.cjs']).trim(), expected);
});

test('the installed command line spells standard input', () => {
  const out = execFileSync(join(project, 'node_modules', '.bin', 'kuti'), ['-T', '2'], {cwd: project, input: '7 100000\n', encoding: 'utf8'});
  assert.equal(out, '  1. 7\n  2. 1 lakh\n');
});

test('the declarations type-check every export under tsc --strict', {skip: !existsSync(tsc) && 'missing here: typescript (npm ci in js/)'}, () => {
  const uses = `
const one: string = spell(61734902) + spell(61734902n);
const many: string[] = spellMany(new BigInt64Array([1n])).concat(spellMany([1, 2n]), spellMany(new Uint8Array(2)));
const stream: SpellStream = new SpellStream();
const piped: ReadableStream<Uint8Array> = new ReadableStream<Uint8Array>().pipeThrough(stream);
const lines: number = stream.lines;
const strict: SpellStream = new SpellStream({strict: true});
const ended: Promise<number | null> = strict.report.then((report) => (report.ending === 'not-a-number' ? report.offset : report.lines));
const caught = (error: unknown): Uint8Array | null => (error instanceof NotANumberError ? error.token : null);
const text: string = version;
export const all = [one, many, piped, lines, ended, caught, text];
`;
  const names = 'spell, spellMany, SpellStream, NotANumberError, version';
  writeFileSync(join(project, 'uses.mts'), `import {${names}} from 'kuti';\n${uses}`);
  writeFileSync(join(project, 'uses.cts'), `import kuti = require('kuti');\nconst {${names}} = kuti;\ntype SpellStream = kuti.SpellStream;\ntype NotANumberError = kuti.NotANumberError;\n${uses}`);
  writeFileSync(join(project, 'wrong.mts'), `import {spell} from 'kuti';\nexport const wrong: number = spell('12');\n`);
  const options = ['--strict', '--noEmit', '--module', 'nodenext', '--target', 'es2022', '--lib', 'es2022,dom'];
  inProject(process.execPath, [tsc, ...options, 'uses.mts', 'uses.cts']);
  // And the declarations do catch a misuse.
  assert.throws(() => inProject(process.execPath, [tsc, ...options, 'wrong.mts']), (error) => /TS2345/.test(error.stdout));
});
