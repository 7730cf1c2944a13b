// The JavaScript example of the project's README.md (its section "Using kuti
// from JavaScript") and of the package's own, run as written, prints what the
// README shows after it.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, rmSync, writeFileSync} from 'node:fs';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

// The project's README.md, its section on JavaScript; the package's own
// README.md, whole.
const readmes = [
  ["the project's README.md", '../../README.md', (text) => text.split('\n## Using kuti from JavaScript\n')[1].split('\n## ')[0]],
  ["the package's README.md", '../README.md', (text) => text],
];
for (const [name, path, sectionOf] of readmes) test(`${name}: its JavaScript example prints what the README says`, () => {
  const section = sectionOf(readFileSync(new URL(path, import.meta.url), 'utf8'));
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
