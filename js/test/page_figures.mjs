// The sizes that doc/javascript.md gives, read from the page, for the tests
// that measure them: each stated figure must be within a tenth of what the
// build makes, so that a change that grows the package shows on the page.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';

const page = readFileSync(new URL('../../doc/javascript.md', import.meta.url), 'utf8').replace(/\s+/g, ' ');

// The figures in KB (1000 bytes) that `pattern`'s groups catch on the page,
// which must hold it.
export function stated(pattern) {
  const found = page.match(pattern);
  assert.ok(found, `doc/javascript.md no longer says ${pattern}`);
  return found.slice(1).map(Number);
}

// Fails unless `kilobytes`, as the page states it, is within a tenth of
// `bytes`, as measured; notes both.
export function assertAbout(t, what, kilobytes, bytes) {
  t.diagnostic(`${what}: ${bytes} bytes, stated as ${kilobytes} KB`);
  assert.ok(Math.abs(kilobytes * 1000 - bytes) <= bytes / 10,
    `doc/javascript.md says ${what} is about ${kilobytes} KB; it is ${(bytes / 1000).toFixed(1)} KB`);
}
