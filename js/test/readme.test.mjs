// The JavaScript example of the project's README.md (its section "Using kuti
// from JavaScript") and of the package's own, run as written, prints what the
// README shows after it.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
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

test("doc/javascript.md's standard-input example ends quietly when its reader leaves", () => {
  const page = readFileSync(new URL('../../doc/javascript.md', import.meta.url), 'utf8');
  const after = page.split('Node.js, from standard input to standard output')[1];
  const [, code] = /```js\n([\s\S]*?)```/.exec(after);
  const example = fileURLToPath(new URL('../stdin-example.tmp.mjs', import.meta.url));
  writeFileSync(example, code);
  try {
    // head takes one line and leaves; the example's status is the shell's.
    const result = spawnSync('bash', ['-c', 'seq 1 300000 | "$0" "$1" | head -1; exit "${PIPESTATUS[1]}"', process.execPath, example], {encoding: 'utf8'});
    assert.deepEqual([result.stdout, result.stderr, result.status], ['  1. 1\n', '', 0]);
    // And it spells all of a short input.
    assert.equal(execFileSync(process.execPath, [example], {input: '7 100000\n', encoding: 'utf8'}), '  1. 7\n  2. 1 lakh\n');
  } finally {
    rmSync(example, {force: true});
  }
});
