// The package as a web developer meets it: the tarball of npm pack installed
// offline into a new project, whose page imports "kuti"; the page bundled by
// esbuild, Vite and webpack 5 (the package's dev dependencies) with no
// configuration, as their command lines do it given only the entry; each
// bundle served on 127.0.0.1 and run in headless chromium. Two projects: one
// whose package.json says "type": "module", and one made by `npm init -y`
// ("type": "commonjs", or no type, which means the same), where an entry
// that imports must be an .mjs file, as doc/javascript.md says; the page's
// warnings of what an entry index.js does there are checked too, so that the
// page changes when the bundlers do.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, relative, sep} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

import {startServer} from '../demo/serve.mjs';
import {launchChromium, skip as noBrowser} from './chromium.mjs';
import {assertAbout, stated} from './page_figures.mjs';

const require = createRequire(import.meta.url);
const packageFolder = fileURLToPath(new URL('..', import.meta.url));
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
const installed = (name) => {
  try {
    require.resolve(name);
    return true;
  } catch {
    return false;
  }
};
const skip = noBrowser || (!['esbuild', 'vite', 'webpack'].every(installed) && 'missing here: esbuild, Vite or webpack (npm ci in js/)');

// The page's script: everything the package exports, used once, and the
// results set where the test reads them.
const main = `import {spell, spellMany, SpellStream, NotANumberError, version} from 'kuti';

const stream = new SpellStream();
const lines = await new Response(new Response('38215 -5 61734902 x 7').body.pipeThrough(stream)).text();
const strict = await new Response('1 +x').body.pipeThrough(new SpellStream({strict: true})).pipeTo(new WritableStream()).catch(
  (error) => error instanceof NotANumberError && error.offset,
);
document.body.dataset.result = JSON.stringify({
  one: spell(61734902),
  big: spell(1000000000000n),
  many: spellMany(new Int32Array([100, 100000])),
  lines,
  counted: stream.lines,
  stoppedAt: (await stream.report).offset,
  strict,
  version,
});
`;
const expected = {
  one: '6 kuti 17 lakh 34 hajar 9 shata 2',
  big: '1 lakh kuti',
  many: ['1 shata', '1 lakh'],
  lines: '  1. 38 hajar 2 shata 15\n  2.\n  3. 6 kuti 17 lakh 34 hajar 9 shata 2\n',
  counted: 3,
  stoppedAt: 18,
  strict: 2,
  version: JSON.parse(readFileSync(join(packageFolder, 'package.json'), 'utf8')).version,
};
// A page's script with no top-level await of its own, such as bundlers take
// for CommonJS where the project's package.json says so; a script that
// awaits is an ES module whatever the project says.
const plain = `import {spell, spellMany} from 'kuti';

document.body.dataset.result = JSON.stringify({one: spell(61734902), many: spellMany(new Int32Array([100, 100000]))});
`;
const plainExpected = {one: expected.one, many: expected.many};
const page = (script) => `<!doctype html><meta charset="utf-8"><title>kuti</title><body>${script}</body>\n`;

// The files under `folder`, as the server's extra paths.
function served(folder) {
  const files = {};
  const walk = (at) => {
    for (const name of readdirSync(at)) {
      const path = join(at, name);
      if (statSync(path).isDirectory()) walk(path);
      else files[`/${relative(folder, path).split(sep).join('/')}`] = readFileSync(path);
    }
  };
  walk(folder);
  return files;
}

describe('a page that imports kuti, bundled with no configuration', {skip}, () => {
  const folder = mkdtempSync(join(tmpdir(), 'kuti-bundlers-'));
  const project = join(folder, 'project');
  const commonjs = join(folder, 'commonjs');
  let browser;
  before(async () => {
    execFileSync(npm, ['pack', '--silent', '--pack-destination', folder], {cwd: packageFolder, stdio: 'ignore'});
    const tarball = join(folder, readdirSync(folder).find((name) => name.endsWith('.tgz')));
    execFileSync('mkdir', [project, commonjs]);
    writeFileSync(join(project, 'package.json'), JSON.stringify({name: 'page', version: '1.0.0', private: true, type: 'module'}));
    execFileSync(npm, ['init', '-y'], {cwd: commonjs, stdio: 'ignore'});
    assert.ok(['commonjs', undefined].includes(JSON.parse(readFileSync(join(commonjs, 'package.json'), 'utf8')).type));
    for (const at of [project, commonjs]) {
      execFileSync(npm, ['install', '--offline', '--no-audit', '--no-fund', tarball], {cwd: at, stdio: 'ignore'});
    }
    writeFileSync(join(project, 'main.mjs'), main);
    writeFileSync(join(commonjs, 'index.mjs'), plain);
    writeFileSync(join(commonjs, 'index.js'), plain);
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    if (!process.env.KUTI_KEEP) rmSync(folder, {recursive: true, force: true});
  });

  // Serves `output` (the bundle and its page), opens the page, and gives
  // what it set, failing at the first error the page throws.
  async function run(output) {
    const server = await startServer({extra: served(output)});
    const tab = await browser.newPage();
    let failed;
    const thrown = new Promise((resolve) => (failed = resolve));
    tab.on('pageerror', failed);
    try {
      await tab.goto(`${server.url}/index.html`);
      const set = tab.waitForFunction(() => document.body.dataset.result, null, {timeout: 20000});
      const error = await Promise.race([thrown, set.then(() => null)]);
      assert.equal(error, null, `the page threw ${error}`);
      return JSON.parse(await tab.evaluate(() => document.body.dataset.result));
    } finally {
      await tab.close();
      await server.close();
    }
  }

  // The error the page of `output` throws as it loads.
  async function thrownBy(output) {
    const server = await startServer({extra: served(output)});
    const tab = await browser.newPage();
    try {
      const [error] = await Promise.all([tab.waitForEvent('pageerror', {timeout: 20000}), tab.goto(`${server.url}/index.html`)]);
      return error;
    } finally {
      await tab.close();
      await server.close();
    }
  }

  // esbuild's build of `entry` in `at`, into `output` with its page.
  async function esbuildPage(at, entry, output) {
    const esbuild = require('esbuild');
    await esbuild.build({absWorkingDir: at, entryPoints: [entry], bundle: true, format: 'esm', outfile: join(output, 'main.js'), logLevel: 'error'});
    writeFileSync(join(output, 'index.html'), page('<script type="module" src="main.js"></script>'));
  }

  // webpack's build of `entry` in `at`, into `output` with its page: its
  // stats.
  async function webpackPage(at, entry, output) {
    const webpack = require('webpack');
    const stats = await new Promise((resolve, reject) =>
      webpack({context: at, entry, mode: 'production', output: {path: output}}, (error, result) =>
        error ? reject(error) : resolve(result)),
    );
    mkdirSync(output, {recursive: true});
    writeFileSync(join(output, 'index.html'), page('<script src="main.js"></script>'));
    return stats;
  }

  // The bundle's JavaScript: that it names no module of Node.js, and its
  // size, plain and gzipped, that which doc/javascript.md gives.
  const [bundleSize, bundleGzipped] = stated(/the bundle is about (\d+) KB \((\d+) KB gzipped\)/);
  function check(t, output) {
    const scripts = Object.entries(served(output)).filter(([path]) => path.endsWith('.js'));
    assert.ok(scripts.length > 0);
    for (const [path, bytes] of scripts) {
      assert.doesNotMatch(bytes.toString(), /["'`]node:/, `${path} names a module of Node.js`);
    }
    const bytes = Buffer.concat(scripts.map(([, script]) => script));
    assertAbout(t, 'the bundle', bundleSize, bytes.length);
    assertAbout(t, 'the bundle gzipped', bundleGzipped, gzipSync(bytes, {level: 9}).length);
  }

  test('esbuild --bundle --format=esm', async (t) => {
    const output = join(folder, 'esbuild');
    await esbuildPage(project, 'main.mjs', output);
    check(t, output);
    assert.deepEqual(await run(output), expected);
  });

  test('vite build', async (t) => {
    const {build} = await import('vite');
    writeFileSync(join(project, 'index.html'), page('<script type="module" src="./main.mjs"></script>'));
    const output = join(folder, 'vite');
    await build({root: project, configFile: false, logLevel: 'error', build: {outDir: output}});
    check(t, output);
    assert.deepEqual(await run(output), expected);
  });

  test('webpack --entry ./main.mjs', async (t) => {
    const output = join(folder, 'webpack');
    const stats = await webpackPage(project, './main.mjs', output);
    assert.equal(stats.hasErrors(), false, stats.toString('errors-only'));
    check(t, output);
    assert.deepEqual(await run(output), expected);
  });

  describe('in a project of npm init -y', () => {
    test('esbuild index.mjs --bundle --format=esm', async (t) => {
      const output = join(folder, 'commonjs-esbuild');
      await esbuildPage(commonjs, 'index.mjs', output);
      check(t, output);
      assert.deepEqual(await run(output), plainExpected);
    });

    test('vite build of a page whose script is index.js', async (t) => {
      const {build} = await import('vite');
      writeFileSync(join(commonjs, 'index.html'), page('<script type="module" src="./index.js"></script>'));
      const output = join(folder, 'commonjs-vite');
      await build({root: commonjs, configFile: false, logLevel: 'error', build: {outDir: output}});
      check(t, output);
      assert.deepEqual(await run(output), plainExpected);
    });

    test('webpack --entry ./index.mjs', async (t) => {
      const output = join(folder, 'commonjs-webpack');
      const stats = await webpackPage(commonjs, './index.mjs', output);
      assert.equal(stats.hasErrors(), false, stats.toString('errors-only'));
      check(t, output);
      assert.deepEqual(await run(output), plainExpected);
    });

    // What doc/javascript.md warns of, as the bundlers do it today.
    test('index.js: esbuild makes a bundle that does not run, webpack refuses it', async () => {
      const output = join(folder, 'commonjs-esbuild-js');
      await esbuildPage(commonjs, 'index.js', output);
      const error = await thrownBy(output);
      assert.match(String(error), /SyntaxError|reserved word/);
      const stats = await webpackPage(commonjs, './index.js', join(folder, 'commonjs-webpack-js'));
      assert.match(stats.toString('errors-only'), /'import' and 'export' may appear only with 'sourceType: module'/);
    });
  });
});
