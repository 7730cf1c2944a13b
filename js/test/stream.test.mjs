// SpellStream: the table of stream cases, with and without {strict: true},
// and how each run ended, the reading rules with the input cut
// at every byte, a source that trickles, a line enqueued before each wait,
// and the stop at a token that is not a number.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';
import {setTimeout as pause} from 'node:timers/promises';
import {runInNewContext} from 'node:vm';

import {NotANumberError, SpellStream} from '../lib/kuti.mjs';
import {bytesOf, checkOutput, quotedToken, streamCases} from './cases.mjs';
import {modelLine} from './model.mjs';

const decoder = new TextDecoder('latin1');

// Reads `readable` to its end as it comes, keeping count of the lines so far.
function collect(readable) {
  const seen = {text: '', lines: 0, error: null};
  const reader = readable.getReader();
  seen.done = (async () => {
    try {
      for (;;) {
        const {value, done} = await reader.read();
        if (done) break;
        const text = decoder.decode(value);
        seen.text += text;
        seen.lines += text.split('\n').length - 1;
      }
    } catch (error) {
      seen.error = error;
    }
  })();
  return seen;
}

// A source giving `bursts` one pull at a time, after a pause that lets the
// output be read. `before(i)` runs as burst i (from 1) is asked for. Then it
// ends, fails with `failure`, or stays open when `staysOpen`.
function source(bursts, {before = () => {}, failure = null, staysOpen = false} = {}) {
  const state = {given: 0, cancelled: false};
  state.stream = new ReadableStream(
    {
      async pull(controller) {
        if (state.given > 0) {
          await pause(1);
          before(state.given);
        }
        if (state.given < bursts.length) {
          controller.enqueue(bursts[state.given++]);
          return;
        }
        if (failure) controller.error(failure);
        else if (!staysOpen) controller.close();
        else await new Promise(() => {});  // never gives more
      },
      cancel() {
        state.cancelled = true;
      },
    },
    {highWaterMark: 0},
  );
  return state;
}

async function spellAll(chunks) {
  const output = collect(source(chunks).stream.pipeThrough(new SpellStream()));
  await output.done;
  assert.equal(output.error, null);
  return output.text;
}

// Whether this engine tells a TransformStream's transformer that its
// readable side was cancelled or its writable side aborted (Node.js 20 on):
// only there can SpellStream's report learn it.
const cancelTold = await (async () => {
  let told = false;
  await new TransformStream({cancel: () => void (told = true)}).readable.cancel();
  return told;
})();

// The report expected of a run that ended by itself: at the end of the
// input, or at the token of `stoppedAt`.
function expectedReport(entry, lines) {
  const {stoppedAt} = entry;
  return stoppedAt === null
    ? {ending: 'end-of-input', lines, offset: null, token: null}
    : {ending: 'not-a-number', lines, offset: stoppedAt.offset, token: stoppedAt.token};
}

for (const strict of [false, true]) {
  describe(`SpellStream${strict ? ' with {strict: true}' : ''} runs the table of stream cases`, () => {
    for (const entry of streamCases) {
      test(entry.name, async () => {
        const spelling = new SpellStream({strict});
        const failure = entry.end === 'read_error' ? new Error('the source failed') : null;
        const input = source(entry.burstBytes, {
          failure,
          staysOpen: entry.stays_open,
          before: (given) => {
            if (given <= entry.outBeforePause.length) {
              assert.ok(output.lines >= entry.outBeforePause[given - 1], `lines read before burst ${given + 1}`);
              assert.equal(spelling.lines, output.lines, 'the lines counted are the lines enqueued');
            }
          },
        });
        const readable = input.stream.pipeThrough(spelling);
        if (entry.end === 'write_error') {
          // Nothing can be written where the reader has left: it cancels the
          // readable side, and the run ends, leaving the source.
          const left = new Error('the reader left');
          await readable.cancel(left);
          await pause(5);
          assert.equal(input.cancelled, true, 'the source is cancelled');
          if (cancelTold) await assert.rejects(spelling.report, left);
          checkOutput(assert, entry, '');
          return;
        }
        const output = collect(readable);
        await output.done;
        if (entry.end === 'read_error') {
          assert.equal(output.error, failure);
          if (cancelTold) await assert.rejects(spelling.report, failure);
        } else {
          const report = await spelling.report;
          assert.deepEqual({...report}, expectedReport(entry, output.lines));
          if (strict && entry.stoppedAt !== null) {
            // The lines before the token, then the error.
            assert.ok(output.error instanceof NotANumberError, `the readable side errors: ${output.error}`);
            assert.equal(output.error.offset, entry.stoppedAt.offset);
            assert.deepEqual(output.error.token, entry.stoppedAt.token);
            assert.equal(output.error.message, `not a number at byte offset ${entry.stoppedAt.offset}: "${quotedToken(entry.stoppedAt.token)}"`);
          } else {
            assert.equal(output.error, null);
          }
        }
        checkOutput(assert, entry, output.text);
        await pause(5);  // the pipe cancels the source after the output closed
        if (entry.stays_open) assert.equal(input.cancelled, true, 'the source that stays open is cancelled');
        if (entry.stays_open && entry.outBeforePause.length > entry.bursts.length) {
          assert.ok(output.lines >= entry.outBeforePause.at(-1));
        }
      });
    }
  });
}

describe('SpellStream', () => {
  const text = ' 38215\t61734902\r\n+7 -5 007\f0 9223372036854775808 18446744073709551617\v100000 1000000000000 42';
  const whole = [...' 38215 61734902 7 -5 7 0 -9223372036854775808 1 100000 1000000000000 42'.trim().split(/\s+/)]
    .map((value, i) => `${modelLine(i + 1, BigInt.asIntN(64, BigInt(value)))}\n`)
    .join('');

  test('gives the model\'s lines for the whole text at once', async () => {
    assert.equal(await spellAll([bytesOf(text)]), whole);
  });

  test('gives the same lines with the input cut in two at every byte', async () => {
    const bytes = bytesOf(text);
    for (let cut = 0; cut <= bytes.length; cut++) {
      assert.equal(await spellAll([bytes.subarray(0, cut), bytes.subarray(cut)]), whole, `cut at ${cut}`);
    }
  });

  test('gives the same lines from a source that trickles one byte at a time', async () => {
    const bytes = bytesOf(text);
    assert.equal(await spellAll([...bytes].map((byte) => Uint8Array.of(byte))), whole);
  });

  test('enqueues every complete line before it waits for the next chunk', async () => {
    const spelling = new SpellStream();
    const values = Array.from({length: 50}, (_, i) => 10n ** BigInt(i % 19) + BigInt(i));
    // Each chunk ends one number and starts the next: the line of the number
    // it ends must be out before the following chunk is asked for.
    const chunks = values.map((value, i) => bytesOf(`${i === 0 ? '' : String(values[i - 1]).slice(-1)} ${String(value).slice(0, -1)}`));
    chunks.push(bytesOf(`${String(values.at(-1)).slice(-1)}\n`));
    const input = source(chunks, {
      before: (given) => {
        assert.equal(output.lines, given - 1, `lines before chunk ${given + 1}`);
        assert.equal(spelling.lines, given - 1);
      },
    });
    const output = collect(input.stream.pipeThrough(spelling));
    await output.done;
    assert.equal(output.text, values.map((value, i) => `${modelLine(i + 1, value)}\n`).join(''));
  });

  test('stops at a token that is not a number and reads no further than its end', async () => {
    const chunks = [bytesOf('1 2 '), bytesOf('3 ab'), bytesOf('c 4 5\n'), bytesOf('6\n')];
    const input = source(chunks);
    const spelling = new SpellStream();
    const output = collect(input.stream.pipeThrough(spelling));
    await output.done;
    assert.equal(output.error, null);
    assert.equal(output.text, '  1. 1\n  2. 2\n  3. 3\n');
    // The token's bytes run on into the third chunk, and stop at its space.
    assert.deepEqual({...(await spelling.report)}, {ending: 'not-a-number', lines: 3, offset: 6, token: bytesOf('abc')});
    await pause(5);
    assert.equal(input.cancelled, true);
    assert.equal(input.given, 3);
  });

  test('with {strict: true}, a reader that takes its time gets every line before the error', async () => {
    // One chunk spelt into many blocks of lines at once, and the token at
    // the end of the input: the blocks wait in the readable side's queue when
    // the run ends, and an error would drop them.
    const spelling = new SpellStream({strict: true});
    const writer = spelling.writable.getWriter();
    const written = writer.write(bytesOf(`${'61734902 '.repeat(100000)}-`)).then(() => writer.close());
    written.catch(() => {});
    await pause(20);
    const output = collect(spelling.readable);
    await output.done;
    assert.equal(output.lines, 100000);
    assert.ok(output.text.endsWith('100000. 6 kuti 17 lakh 34 hajar 9 shata 2\n'));
    assert.ok(output.error instanceof NotANumberError);
    assert.equal(output.error.message, 'not a number at byte offset 900000: "-"');
    await assert.rejects(written, NotANumberError);
  });

  test('with {strict: true}, the error shows the token safely, and keeps at most 40 bytes of it', async () => {
    const token = [0x01, 0x22, 0x5c, 0x7f, 0xe0, 0xa7, 0x30, 0x00, 0x1b, ...bytesOf('~'.repeat(60))];
    const spelling = new SpellStream({strict: true});
    const output = collect(source([bytesOf('5 '), Uint8Array.from(token), bytesOf(' 6\n')]).stream.pipeThrough(spelling));
    await output.done;
    assert.equal(output.text, '  1. 5\n');
    assert.equal(output.error.name, 'NotANumberError');
    assert.equal(output.error.offset, 2);
    assert.deepEqual(output.error.token, Uint8Array.from(token.slice(0, 40)));
    assert.equal(output.error.message, `not a number at byte offset 2: "\\x01\\x22\\x5C\\x7F\\xE0\\xA70\\x00\\x1B${'~'.repeat(31)}"`);
    assert.deepEqual((await spelling.report).token, output.error.token);
  });

  test('takes its options as an object with a boolean strict', () => {
    for (const options of [null, 'strict', true]) {
      assert.throws(() => new SpellStream(options), {name: 'TypeError', message: /The "options" argument must be of type object/});
    }
    for (const strict of ['true', 1, null]) {
      assert.throws(() => new SpellStream({strict}), {name: 'TypeError', message: /The "options.strict" property must be of type boolean/});
    }
    assert.ok(new SpellStream(undefined) instanceof TransformStream);
    assert.ok(new SpellStream({strict: false}) instanceof TransformStream);
  });

  test('ends, and cancels its source, when its reader leaves after the first lines', async () => {
    const bursts = Array.from({length: 50}, () => bytesOf('61734902 '.repeat(10000)));
    const input = source(bursts);
    const reader = input.stream.pipeThrough(new SpellStream()).getReader();
    const first = await reader.read();
    assert.match(new TextDecoder().decode(first.value), /^  1\. 6 kuti 17 lakh 34 hajar 9 shata 2\n/);
    await reader.cancel(new Error('the reader left'));
    await pause(5);
    assert.equal(input.cancelled, true);
    assert.ok(input.given < bursts.length, `the source gave ${input.given} bursts`);
  });

  test('rejects a chunk that is not a Uint8Array', async () => {
    const spelling = new SpellStream();
    const output = collect(spelling.readable);
    const writer = spelling.writable.getWriter();
    await assert.rejects(writer.write('12\n'), {name: 'TypeError', message: /SpellStream takes Uint8Array chunks/});
    await output.done;
    assert.match(String(output.error), /SpellStream takes Uint8Array chunks/);
    await assert.rejects(spelling.report, {name: 'TypeError', message: /SpellStream takes Uint8Array chunks/});
  });

  test('takes Uint8Array chunks of any realm, and Buffers', async () => {
    const chunks = [
      runInNewContext('new Uint8Array([0x31, 0x20, 0x31, 0x30])'),  // "1 10"
      runInNewContext('new Uint8Array([0x78, 0x30, 0x30, 0x20, 0x37]).subarray(1, 4)'),  // "00 "
      Buffer.from('7\n'),
      Object.defineProperty(bytesOf('8 '), 'length', {value: 0}),
    ];
    assert.equal(await spellAll(chunks), '  1. 1\n  2. 1 hajar\n  3. 7\n  4. 8\n');
  });

  test('rejects a chunk whose buffer is detached, and keeps the lines before it', async () => {
    for (const [label, make] of [
      ['whole', () => bytesOf('5 6\n')],
      ['a view into it', () => bytesOf('x5 6\n').subarray(1)],
      ["another realm's", () => runInNewContext('new Uint8Array([0x35, 0x0a])')],
    ]) {
      const spelling = new SpellStream();
      const output = collect(spelling.readable);
      const writer = spelling.writable.getWriter();
      await writer.write(bytesOf('1 2\n'));
      const chunk = make();
      structuredClone(chunk.buffer, {transfer: [chunk.buffer]});
      await assert.rejects(writer.write(chunk), {name: 'TypeError', message: /detached/}, label);
      await output.done;
      assert.equal(output.text, '  1. 1\n  2. 2\n', label);
      assert.match(String(output.error), /detached/, label);
    }
  });

  test('takes an empty chunk', async () => {
    assert.equal(await spellAll([bytesOf('1'), new Uint8Array(0), new Uint8Array(new ArrayBuffer(8), 8), bytesOf('2')]), '  1. 12\n');
  });

  test('runs many streams at once, each with its own count', async () => {
    const texts = Array.from({length: 8}, (_, i) => Array.from({length: 100 * (i + 1)}, (_, j) => j * 7919).join(' '));
    const outputs = await Promise.all(texts.map((t) => spellAll([...bytesOf(t)].reduce((chunks, byte, at) => {
      if (at % 97 === 0) chunks.push([]);
      chunks.at(-1).push(byte);
      return chunks;
    }, []).map((burst) => Uint8Array.from(burst)))));
    outputs.forEach((out, i) => assert.equal(out.split('\n').length - 1, 100 * (i + 1)));
  });
});
