// The example of README.md's section "Using kuti from JavaScript", run as
// written, prints what the README shows after it.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, rmSync, writeFileSync} from 'node:fs';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

test("README.md's JavaScript example prints what the README says", () => {
  const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
  const section = readme.split('\n## Using kuti from JavaScript\n')[1].split('\n## ')[0];
  const [, code, shown] = /```js\n([\s\S]*?)```\n\n```text\n([\s\S]*?)```/.exec(section);
  // Inside the package folder, "kuti" names the package itself.
  const example = fileURLToPath(new URL('../readme-example.tmp.mjs', import.meta.url));
  writeFileSync(example, code);
  try {
    assert.equal(execFileSync(process.execPath, [example], {encoding: 'utf8'}), shown);
  } finally {
    rmSync(example, {force: true});
  }
});
