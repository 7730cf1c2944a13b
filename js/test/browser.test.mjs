// In a real browser: Debian's chromium, headless, driven by playwright-core,
// loading the package's ES module from a local server on 127.0.0.1; then the
// page demo/index.html, typed into and given a file of a million numbers.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {startServer} from '../demo/serve.mjs';
import {launchChromium, skip} from './chromium.mjs';
import {modelLine, randomInt64} from './model.mjs';
const program = process.env.KUTI_PROGRAM ?? fileURLToPath(new URL('../../build/kuti', import.meta.url));

const values = [...randomInt64(3000)];
const fixture = `${values.join(' \n')}\n`;
const expected = values.map((value, i) => `${modelLine(i + 1, value)}\n`).join('');

describe('in chromium', {skip}, () => {
  let browser;
  let server;
  let page;
  // Answers to requests of the module wait while this holds a promise.
  let holdModule = null;
  const folder = mkdtempSync(join(tmpdir(), 'kuti-browser-'));
  before(async () => {
    server = await startServer({
      before: (path) => path === '/lib/wasm.mjs' && holdModule,
      extra: {
        '/test/blank.html': Buffer.from('<!doctype html><title>kuti</title>'),
        '/test/numbers.txt': Buffer.from(fixture),
        '/test/stop.txt': Buffer.from(`1 2 x ${'3 '.repeat(1000000)}`),
      },
    });
    browser = await launchChromium({acceptDownloads: true});
    page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    rmSync(folder, {recursive: true, force: true});
  });

  test('the browser entry spells, spells many and streams a fetch body', async () => {
    await page.goto(`${server.url}/test/blank.html`);
    const got = await page.evaluate(async () => {
      const kuti = await import('/lib/browser.mjs');
      const stop = new kuti.SpellStream();
      return {
        one: kuti.spell(61734902),
        big: kuti.spell(-1n) + '|' + kuti.spell(9223372036854775807n),
        many: kuti.spellMany(new BigInt64Array([38215n, 0n, 1000000000000n])),
        error: (() => {
          try {
            kuti.spell(2 ** 53);
          } catch (error) {
            return error.name;
          }
        })(),
        streamed: await new Response((await fetch('/test/numbers.txt')).body.pipeThrough(new kuti.SpellStream())).text(),
        stopped: await new Response((await fetch('/test/stop.txt')).body.pipeThrough(stop)).text(),
        stopLines: stop.lines,
        stopReport: await stop.report.then(({ending, lines, offset, token}) => ({ending, lines, offset, token: [...token]})),
        strict: await (async () => {
          const reader = (await fetch('/test/stop.txt')).body.pipeThrough(new kuti.SpellStream({strict: true})).getReader();
          let text = '';
          try {
            for (;;) {
              const {value, done} = await reader.read();
              if (done) return {text};
              text += new TextDecoder().decode(value);
            }
          } catch (error) {
            return {text, error: error instanceof kuti.NotANumberError && error.message};
          }
        })(),
        version: kuti.version,
      };
    });
    assert.equal(got.one, '6 kuti 17 lakh 34 hajar 9 shata 2');
    assert.equal(got.big, '|9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7');
    assert.deepEqual(got.many, ['38 hajar 2 shata 15', '', '1 lakh kuti']);
    assert.equal(got.error, 'RangeError');
    assert.equal(got.streamed, expected);
    assert.equal(got.stopped, '  1. 1\n  2. 2\n');
    assert.equal(got.stopLines, 2);
    assert.deepEqual(got.stopReport, {ending: 'not-a-number', lines: 2, offset: 4, token: [0x78]});
    assert.deepEqual(got.strict, {text: '  1. 1\n  2. 2\n', error: 'not a number at byte offset 4: "x"'});
    assert.equal(got.version, JSON.parse(readFileSync(new URL('../package.json', import.meta.url))).version);
  });

  test('the page says it is loading until the module is ready', async () => {
    let release;
    holdModule = new Promise((resolve) => (release = resolve));
    try {
      await page.goto(`${server.url}/demo/`, {waitUntil: 'commit'});
      await page.waitForSelector('#status');
      assert.match(await page.textContent('#status'), /^Loading kuti/);
      assert.equal(await page.isDisabled('#numbers'), true);
      assert.equal(await page.textContent('#lines'), '');
    } finally {
      holdModule = null;
      release();
    }
    await page.waitForFunction(() => document.body.dataset.ready === 'yes');
    assert.equal(await page.isVisible('#status'), false);
    assert.equal(await page.isEnabled('#numbers'), true);
    await page.waitForFunction(() => document.getElementById('lines').textContent !== '');
    assert.equal(await page.textContent('#lines'), '  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n');
  });

  test('the page opened from a file says how to serve it', async () => {
    await page.goto(pathToFileURL(fileURLToPath(new URL('../demo/index.html', import.meta.url))).href);
    await page.waitForFunction(() => /npm run demo/.test(document.getElementById('status').textContent));
    assert.match(await page.textContent('#status'), /does not load from a file\. Serve it: run npm run demo in the package's folder .*http:\/\/127\.0\.0\.1:8000\/demo\//);
    assert.equal(await page.isDisabled('#numbers'), true);
  });

  // Each keystroke starts a run, and the lines of any text typed so far may
  // show for a moment: the test waits for the ready page's first lines before
  // it types, and then for the whole text's lines, each a run of its own,
  // which must then be exactly these.
  test('the page spells what is typed, and shows where a run ended', async () => {
    await page.goto(`${server.url}/demo/`);
    await page.waitForFunction(() => document.body.dataset.ready === 'yes');
    await page.waitForFunction(() => document.getElementById('lines').textContent !== '');
    await page.fill('#numbers', '');
    await page.type('#numbers', '100000 10000000');
    await page.waitForFunction(() => document.getElementById('lines').textContent.includes('1 kuti'));
    assert.equal(await page.textContent('#lines'), '  1. 1 lakh\n  2. 1 kuti\n');
    assert.equal(await page.textContent('#text-stop'), '');
    await page.type('#numbers', ' 7 abc 9');
    await page.waitForFunction(() => /abc/.test(document.getElementById('text-stop').textContent));
    assert.equal(await page.textContent('#lines'), '  1. 1 lakh\n  2. 1 kuti\n  3. 7\n');
    assert.match(await page.textContent('#text-stop'), /ended at byte 18.*“abc”/);
    if (process.env.KUTI_SCREENSHOT) await page.screenshot({path: process.env.KUTI_SCREENSHOT});
  });

  test('the page streams a file of a million numbers into a download', async () => {
    const numbers = join(folder, 'million.txt');
    const million = [...randomInt64(1000000, 12345n)];
    writeFileSync(numbers, `${million.join('\n')}\n`);
    await page.goto(`${server.url}/demo/`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const downloading = page.waitForEvent('download');
    await page.setInputFiles('#file', numbers);
    const download = await downloading;
    const saved = join(folder, 'lines.txt');
    await download.saveAs(saved);
    await page.waitForFunction(() => document.body.dataset.fileDone === 'yes');
    assert.equal(await page.textContent('#percent'), '100 %');
    assert.equal(await page.evaluate(() => document.getElementById('progress').value), 1);
    const lines = readFileSync(saved, 'latin1');
    if (existsSync(program)) {
      assert.ok(execFileSync(program, [numbers], {maxBuffer: 1 << 30}).toString('latin1') === lines, "the download is build/kuti's output");
    } else {
      const text = lines.split('\n');
      assert.equal(text.length, million.length + 1);
      for (const i of [0, 1, 999, 123456, 999999]) assert.equal(text[i], modelLine(i + 1, million[i]));
    }
    if (process.env.KUTI_SCREENSHOT) await page.screenshot({path: process.env.KUTI_SCREENSHOT});
  });
});
