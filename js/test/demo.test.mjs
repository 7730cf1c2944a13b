// npm run demo's server, run as npm runs it (node demo/serve.mjs, on the port
// PORT names; 0 for a free one): what a client may send it, well-formed or
// not, and that it goes on serving.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {request} from 'node:http';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

const serve = fileURLToPath(new URL('../demo/serve.mjs', import.meta.url));
let child;
let base;

// GET `path`, sent as it is (no escaping, no normalizing): its status.
function statusOf(path) {
  return new Promise((resolve, reject) => {
    const sent = request(`${base}/`, {path, agent: false}, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    sent.on('error', reject);
    sent.end();
  });
}

before(async () => {
  child = spawn(process.execPath, [serve], {env: {...process.env, PORT: '0'}, stdio: ['ignore', 'pipe', 'inherit']});
  let said = '';
  base = await new Promise((resolve, reject) => {
    child.stdout.on('data', (data) => {
      said += data;
      const url = /http:\/\/127\.0\.0\.1:\d+/.exec(said);
      if (url) resolve(url[0]);
    });
    child.on('exit', (status) => reject(new Error(`the server ended with ${status} before it served`)));
  });
});
after(() => child?.kill());

test('the server answers paths that do not decode with 400, and goes on serving', async () => {
  const cases = [
    ['/%E0%A4%A', 400],  // an escape cut short
    ['/%E0%A4', 400],  // a UTF-8 sequence cut short
    ['/%FF', 400],  // a byte that no UTF-8 text holds
    ['/demo/%', 400],
    ['/demo/index%2Ehtml', 200],  // escapes that decode
    ['/demo/', 200],
    ['/lib/missing.mjs', 404],
    ['/%E0%A4%A', 400],
  ];
  for (const [path, status] of cases) assert.equal(await statusOf(path), status, path);
  assert.equal(child.exitCode, null, 'the server still runs');
});
