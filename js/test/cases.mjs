// The stream's cases of tests/stream_cases.json, which every way in to kuti
// runs, with their bursts as bytes and their lines as one expected output.
import {readFileSync} from 'node:fs';

const table = JSON.parse(readFileSync(new URL('../../tests/stream_cases.json', import.meta.url), 'utf8'));

// A text whose characters stand for bytes, as bytes.
export function bytesOf(text) {
  return Uint8Array.from(text, (character) => character.charCodeAt(0));
}

function burstBytes(burst) {
  return typeof burst === 'string' ? bytesOf(burst) : bytesOf(burst.repeat.repeat(burst.times));
}

export const streamCases = table.cases.map((entry) => ({
  ...entry,
  burstBytes: entry.bursts.map(burstBytes),
  outBeforePause: entry.out_before_pause ?? [],
  stays_open: entry.stays_open ?? false,
  // null, or {offset, token} with the token as bytes
  stoppedAt: entry.stopped_at ? {offset: entry.stopped_at.offset, token: bytesOf(entry.stopped_at.token)} : null,
}));

// The token between the quotes of --strict's message, as kuti(1) shows it:
// printable ASCII as it is, the quote, the backslash and every other byte
// as \x and two capital hexadecimal digits.
export function quotedToken(token) {
  return [...token]
    .map((byte) => {
      const c = String.fromCharCode(byte);
      return /^[ -~]$/.test(c) && c !== '"' && c !== '\\' ? c : `\\x${byte.toString(16).padStart(2, '0').toUpperCase()}`;
    })
    .join('');
}

// Whether `text`, the whole output, is what the case expects.
export function checkOutput(assert, entry, text) {
  const lines = text === '' ? [] : text.replace(/\n$/, '').split('\n');
  assert.ok(text === '' || text.endsWith('\n'), 'the output ends with a line feed');
  if (entry.lines) {
    assert.deepEqual(lines, entry.lines);
  } else {
    assert.equal(lines.length, entry.line_count);
    assert.equal(lines.at(-1), entry.last_line);
  }
}
