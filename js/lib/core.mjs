// The package's functions on the WebAssembly module kuti.wasm, given to
// makeKuti compiled: the entry files kuti.mjs, kuti.cjs and browser.mjs load
// it, each in its own way, and hand it here. Its CommonJS form, core.cjs, is
// made from it by esbuild (tools/build.mjs).
import {numbers} from './numbers.mjs';

const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

// The module's codes for the typed arrays that spellMany copies in at once,
// and the type of the view that each is copied into: by the name of the
// array's kind (its Symbol.toStringTag).
const TYPED_KINDS = new Map(
  Object.values(numbers.valueKinds).flatMap(({code, arrays}) =>
    arrays.map((name) => [name, {kind: code, Type: globalThis[name]}]),
  ),
);

// A typed array's own getters, which read its internal slots: a typed array
// may carry a property `length`, `buffer` or Symbol.toStringTag of its own
// (or a constructor whose subarray gives another array), and these do not
// heed it. They take a typed array of any realm; the tag is undefined for
// anything else.
const typedArrayPrototype = Object.getPrototypeOf(Int8Array.prototype);
const typedGetter = (key) => Object.getOwnPropertyDescriptor(typedArrayPrototype, key).get;
const typedTag = typedGetter(Symbol.toStringTag);
const typedLength = typedGetter('length');
const typedBuffer = typedGetter('buffer');
const typedByteOffset = typedGetter('byteOffset');

// kuti_spell_stream's and kuti_spell_stream_report's endings, as the
// module's stream returns them, and the codes of a write that failed.
export const ENDINGS = Object.freeze({...numbers.endings});
export const WRITE_ERRORS = Object.freeze({...numbers.writeErrors});
const FINISHED = ENDINGS.finished;
const WRITE_ERROR = ENDINGS.write_error;
const NOT_A_NUMBER = ENDINGS.not_a_number;

// What the program's --strict says of a token at `offset`, after the
// input's name, in the library's own words, compiled into the module whose
// `exports` are given (quote.h): 'not a number at byte offset 4: "x"', the
// token's printable ASCII as it is, and every other byte, the quote and the
// backslash as \xNN, so that a terminal never receives a control byte and
// the text reads back to the bytes.
function notANumberText(exports, offset, token) {
  const at = exports.input(Math.max(token.length, 1));
  if (at === 0) throw new RangeError('WebAssembly memory is exhausted');
  new Uint8Array(exports.memory.buffer, at, token.length).set(token);
  const length = exports.not_a_number(offset, token.length);
  if (length < 0) throw new RangeError('WebAssembly memory is exhausted');
  const shown = new Uint8Array(exports.memory.buffer, exports.output(), length);
  let text = '';
  for (const byte of shown) text += String.fromCharCode(byte);
  return text;
}

// The error of a SpellStream made with {strict: true} at a token that is
// not a number: `offset`, that of the token's first byte from the start of
// the input, counted in bytes from 0, and `token`, its first bytes (at most
// 40), with the `message` notANumberText gives for them: 'not a number at
// byte offset 4: "x"'.
export class NotANumberError extends Error {
  constructor(offset, token, message) {
    super(message);
    this.name = 'NotANumberError';
    this.offset = offset;
    this.token = token;
  }
}

// Values spelt in one call of the module by spellMany: their spellings, at
// most 66 bytes each with the line feed, stay within 66 KiB, which the
// processor's caches keep while JavaScript decodes and cuts them.
const BATCH = 1024;

// The most bytes of lines SpellStream gathers before it enqueues them.
const OUT_SIZE = 1 << 18;

const ascii = new TextDecoder('utf-8');

// How a value shows in a message: a string quoted, a bigint with its n.
function shown(value) {
  if (typeof value === 'string') return `'${value.length > 28 ? `${value.slice(0, 25)}...` : value}'`;
  if (typeof value === 'bigint') return `${value}n`;
  if (typeof value === 'number') return Object.is(value, -0) ? '-0' : String(value);
  return String(value);
}

// How a value of the wrong type shows in a TypeError, as Node.js's own
// messages put it: "Received type string ('12')".
function received(value) {
  if (value === null) return 'Received null';
  if (value === undefined) return 'Received undefined';
  if (typeof value === 'function') return `Received function ${value.name || '<anonymous>'}`;
  if (typeof value === 'object') {
    const name = value.constructor && value.constructor.name;
    return name ? `Received an instance of ${name}` : 'Received an object';
  }
  return `Received type ${typeof value} (${shown(value)})`;
}

// `value` as a bigint within the signed 64-bit range, or a TypeError or a
// RangeError. `where` names it in a message: "" for spell's argument, " at
// index 3" for spellMany's fourth value.
function checked(value, where) {
  if (typeof value === 'number') {
    if (Number.isSafeInteger(value)) return value;
    if (Number.isInteger(value)) {
      throw new RangeError(
        `The value${where} ${shown(value)} is beyond Number.MAX_SAFE_INTEGER, where a number may not be exact: ` +
          `pass it as a bigint (${BigInt(value)}n is the integer this number holds)`,
      );
    }
    throw new RangeError(`The value${where} ${shown(value)} is not an integer`);
  }
  if (typeof value === 'bigint') {
    if (value >= INT64_MIN && value <= INT64_MAX) return value;
    throw new RangeError(
      `The value${where} ${shown(value)} is outside the signed 64-bit range, ${INT64_MIN}n to ${INT64_MAX}n`,
    );
  }
  const argument = where === '' ? 'The "value" argument' : `The value${where}`;
  throw new TypeError(`${argument} must be of type number or bigint. ${received(value)}`);
}

// A chunk of SpellStream as a Uint8Array of this realm over the same bytes:
// a Uint8Array of any realm (another frame's, a vm context's) is one, read
// through the typed array's own getters. A TypeError for anything else, and
// for a chunk whose buffer was detached (transferred elsewhere), whose bytes
// are gone: read as empty, they would be lost unseen.
function bytesOf(chunk) {
  if (typedTag.call(chunk) !== 'Uint8Array') {
    throw new TypeError(`SpellStream takes Uint8Array chunks. ${received(chunk)}`);
  }
  const buffer = typedBuffer.call(chunk);
  const length = typedLength.call(chunk);
  if (length === 0) {
    // A detached buffer is the one whose view cannot be made.
    try {
      new Uint8Array(buffer, 0, 0);
    } catch {
      throw new TypeError('SpellStream cannot read a chunk whose ArrayBuffer is detached (transferred elsewhere)');
    }
  }
  return new Uint8Array(buffer, typedByteOffset.call(chunk), length);
}

// What a source's read returns to suspend the run until resume().
export const SUSPEND = Symbol('suspend');

// One run of the module's stream (kuti_spell_stream) on an instance of its
// own, driven through Asyncify: SpellStream's driver.
// `read(at, size)` fills the module's memory at `at` with at most `size`
// bytes and returns their count, 0 at the end of the input, or SUSPEND:
// then the read unwinds the module's stack into the suspension record, and
// run() or resume() returns SUSPEND; resume() rewinds the stack, and the
// read is made again. `write(at, size)` takes the bytes there and returns 0
// or an error code. With `report`, the run is kuti_spell_stream_report's,
// which reads on past a token that is not a number for its first bytes and
// ends as NOT_A_NUMBER there; token() then tells the token.
export class StreamDriver {
  #read;
  #write;
  #countLines;
  #report;
  #exports = null;
  #record = 0;
  #unwinding = false;
  #rewinding = false;

  constructor({read, write, countLines = false, report = false}) {
    this.#read = read;
    this.#write = write;
    this.#countLines = countLines;
    this.#report = report;
    // The instance's imports.
    this.imports = {kuti: {read: (at, size) => this.#readImport(at, size), write: (at, size) => this.#write(at, size)}};
  }

  // The exports of the instance made with this.imports.
  get exports() {
    return this.#exports;
  }

  // Starts the run on the instance's `exports`: its ending, or SUSPEND.
  run(exports) {
    this.#exports = exports;
    exports._initialize();
    return this.#call();
  }

  // Goes on with a run that returned SUSPEND: its ending, or SUSPEND again.
  resume() {
    this.#exports.asyncify_start_rewind(this.#record);
    this.#rewinding = true;
    return this.#call();
  }

  // The lines that the module's write took so far (with `countLines`).
  lines() {
    return this.#exports.stream_lines();
  }

  // The token that ended a run as NOT_A_NUMBER: {offset, token}, its
  // offset from the start of the input and a copy of its first bytes.
  token() {
    const exports = this.#exports;
    const at = exports.stream_token();
    const token = new Uint8Array(exports.memory.buffer, at, exports.stream_token_size()).slice();
    return {offset: exports.stream_token_offset(), token};
  }

  #call() {
    const ending = this.#exports.stream(this.#countLines ? 1 : 0, this.#report ? 1 : 0);
    if (!this.#unwinding) return ending;
    this.#exports.asyncify_stop_unwind();
    this.#unwinding = false;
    return SUSPEND;
  }

  #suspend() {
    this.#record = this.#exports.suspension();  // empty again
    this.#exports.asyncify_start_unwind(this.#record);
    this.#unwinding = true;
    return 0;
  }

  #readImport(at, size) {
    if (this.#rewinding) {
      this.#exports.asyncify_stop_rewind();
      this.#rewinding = false;
    }
    const got = this.#read(at, size);
    if (got === SUSPEND) return this.#suspend();
    return got;
  }
}

// The imports of an instance that never runs the stream: the one that
// spell and spellMany share.
export const noStream = {
  kuti: {
    read: () => {
      throw new Error('kuti: no stream runs here');
    },
    write: () => {
      throw new Error('kuti: no stream runs here');
    },
  },
};

// The functions of the package on `wasmModule` (a WebAssembly.Module) and the
// instance `shared` of it that spell and spellMany use; `instantiate` makes
// another instance, with the given imports, for each SpellStream.
export function makeKuti(shared, instantiate, version) {
  const exports = shared.exports;
  const memory = exports.memory;
  let bytes = new Uint8Array(memory.buffer);

  // The module's memory as bytes, seen again after it grew.
  function memoryBytes() {
    if (bytes.buffer !== memory.buffer) bytes = new Uint8Array(memory.buffer);
    return bytes;
  }

  // Under Node.js, the module's memory as a Buffer, whose latin1 decoding of
  // a short text costs about two thirds of TextDecoder's (the texts are
  // ASCII); elsewhere null. It is made again when the memory has grown,
  // which leaves the old view empty: a test cheaper than reading
  // memory.buffer at every call.
  const NodeBuffer = typeof Buffer === 'function' && typeof Buffer.from === 'function' ? Buffer : null;
  const latin1Slice = NodeBuffer && NodeBuffer.prototype.latin1Slice;
  let buffer = NodeBuffer && NodeBuffer.from(memory.buffer);

  // Where the output area is, once a call has made it, or -1: only
  // spell_many moves it.
  let outputAt = -1;

  // The `length` bytes of the output area, as a string.
  function outputText(length) {
    if (outputAt < 0) outputAt = exports.output();
    const at = outputAt;
    if (NodeBuffer) {
      if (buffer.length === 0) buffer = NodeBuffer.from(memory.buffer);
      return typeof latin1Slice === 'function'
        ? latin1Slice.call(buffer, at, at + length)
        : buffer.toString('latin1', at, at + length);
    }
    const view = memoryBytes();
    if (length < 24) {
      let text = '';
      for (let i = at; i < at + length; i++) text += String.fromCharCode(view[i]);
      return text;
    }
    return ascii.decode(view.subarray(at, at + length));
  }

  function spellChecked(value) {
    const length = typeof value === 'number' ? exports.spell_number(value) : exports.spell_bigint(value);
    return outputText(length);
  }

  function spell(value) {
    return spellChecked(checked(value, ''));
  }

  // A typed array's values, BATCH at a time: copied into the input area,
  // spelt there each followed by a line feed, and cut here. `kind` and
  // `Type` are its entry in TYPED_KINDS.
  function spellTyped(values, {kind, Type}) {
    const length = typedLength.call(values);
    const buffer = typedBuffer.call(values);
    const byteOffset = typedByteOffset.call(values);
    const size = Type.BYTES_PER_ELEMENT;
    const result = new Array(length);
    let filled = 0;
    for (let from = 0; from < length; from += BATCH) {
      const count = Math.min(BATCH, length - from);
      const at = exports.input(count * size);
      if (at === 0) throw new RangeError('WebAssembly memory is exhausted');
      new Type(memory.buffer, at, count).set(new Type(buffer, byteOffset + from * size, count));
      const written = exports.spell_many(kind, count);
      outputAt = -1;  // the output area may have moved
      if (written === numbers.noMemory) throw new RangeError('WebAssembly memory is exhausted');
      if (written < 0) {
        const index = from - written - 1;
        throw new RangeError(
          `The value at index ${index} ${shown(values[index])} is outside the signed 64-bit range, ` +
            `${INT64_MIN}n to ${INT64_MAX}n`,
        );
      }
      const view = memoryBytes();
      const start = exports.output();
      const texts = ascii.decode(view.subarray(start, start + written)).split('\n');
      for (let i = 0; i < count; i++) result[filled++] = texts[i];
    }
    return result;
  }

  function spellMany(values) {
    const typed = TYPED_KINDS.get(typedTag.call(values));
    if (typed !== undefined) return spellTyped(values, typed);
    if (values == null || typeof values[Symbol.iterator] !== 'function' || typeof values === 'string') {
      throw new TypeError(`The "values" argument must be an iterable of numbers and bigints. ${received(values)}`);
    }
    const result = [];
    let index = 0;
    for (const value of values) {
      result.push(spellChecked(checked(value, ` at index ${index}`)));
      index++;
    }
    return result;
  }

  // One run of kuti_spell_stream_report on its own instance of the module,
  // fed chunk by chunk: when the run reads past the chunks given so far, its
  // read suspends it (StreamDriver) until the next chunk or the end of the
  // input comes, and then resumes it where it was. `report` settles when the
  // run is over.
  class StreamRun {
    constructor(strict) {
      this.strict = strict;
      this.driver = new StreamDriver({
        read: (at, size) => this.read(at, size),
        write: (at, size) => this.write(at, size),
        countLines: true,
        report: true,
      });
      this.chunk = new Uint8Array(0);
      this.offset = 0;
      this.ended = false;
      this.done = false;
      this.controller = null;
      // The lines written since the last enqueue, gathered so that the
      // readable side gets a few large chunks rather than many small ones;
      // all are enqueued before the run waits for input, and at its end.
      this.out = new Uint8Array(OUT_SIZE);
      this.used = 0;
      this.enqueuedLines = 0;
      this.report = new Promise((resolve, reject) => {
        this.settle = {resolve, reject};
      });
      // A rejection that no one awaits is no error of the caller's.
      this.report.catch(() => {});
    }

    async start(controller) {
      this.controller = controller;
      const instance = await instantiate(this.driver.imports);
      this.finish(this.driver.run(instance.exports));
    }

    // The module's read: the next bytes of the chunk, 0 at the end of the
    // input, or a suspension until there is more.
    read(at, size) {
      const left = this.chunk.length - this.offset;
      if (left > 0) {
        const count = Math.min(left, size);
        new Uint8Array(this.driver.exports.memory.buffer, at, count).set(
          this.chunk.subarray(this.offset, this.offset + count),
        );
        this.offset += count;
        return count;
      }
      if (this.ended) return 0;
      // Where no one reads the lines any more, the run ends here.
      if (!this.enqueue()) {
        this.gone = true;
        return 0;
      }
      return SUSPEND;
    }

    // The module's write: the bytes, copied, to the readable side.
    write(at, size) {
      if (this.used + size > this.out.length && !this.enqueue()) return WRITE_ERRORS.EPIPE;
      if (size > this.out.length) this.out = new Uint8Array(size);
      this.out.set(new Uint8Array(this.driver.exports.memory.buffer, at, size), this.used);
      this.used += size;
      return 0;
    }

    // The lines gathered so far, to the readable side; false when it is
    // gone, cancelled by its reader.
    enqueue() {
      if (this.used === 0) return true;
      // A block filled at least half way goes as it is, and the next lines
      // go to a new one: one copy of the lines fewer. A smaller one, before
      // a wait for input, is copied out, so that it does not hold the whole
      // block.
      const full = this.used >= this.out.length / 2;
      try {
        this.controller.enqueue(full ? this.out.subarray(0, this.used) : this.out.slice(0, this.used));
      } catch {
        return false;
      }
      if (full) this.out = new Uint8Array(OUT_SIZE);
      this.used = 0;
      // The module counts a block's lines once write has taken it: here,
      // those of the blocks gathered.
      this.enqueuedLines = this.driver.lines();
      return true;
    }

    // After the run suspended or ended. Returns what transform or flush
    // returns: with `strict`, at a token that is not a number, a promise
    // rejected with the NotANumberError once the lines before it are read.
    finish(ending) {
      if (ending === SUSPEND) return undefined;
      this.done = true;
      if (ending === WRITE_ERROR || this.gone) {
        this.fail(new Error('SpellStream: the readable side was cancelled before the run ended'));
        return undefined;
      }
      this.enqueue();
      if (ending !== NOT_A_NUMBER) {
        this.settle.resolve(Object.freeze({ending: 'end-of-input', lines: this.enqueuedLines, offset: null, token: null}));
        return undefined;
      }
      const {offset, token} = this.driver.token();
      this.settle.resolve(Object.freeze({ending: 'not-a-number', lines: this.enqueuedLines, offset, token}));
      if (this.strict) {
        const message = notANumberText(this.driver.exports, offset, token);
        return this.failAfterLines(new NotANumberError(offset, token.slice(), message));
      }
      // The rest of the input is not read.
      if (!this.ended) this.controller.terminate();
      return undefined;
    }

    // Errors the stream with `error` once the reader has taken every line
    // enqueued: a stream that errors drops the chunks still queued on its
    // readable side, and the lines before the token must reach the reader.
    // Nothing tells a transformer when its reader reads, so the queue is
    // looked at until it is empty: after 1 ms, then after twice as long each
    // time, up to 64 ms.
    async failAfterLines(error) {
      for (let wait = 1; this.controller.desiredSize < 0; wait = Math.min(wait * 2, 64)) {
        await new Promise((resolve) => setTimeout(resolve, wait));
      }
      throw error;
    }

    // The stream failed or was cancelled before the run ended.
    fail(reason) {
      this.done = true;
      this.settle.reject(reason);
    }

    transform(chunk, controller) {
      try {
        this.chunk = bytesOf(chunk);
      } catch (error) {
        this.fail(error);
        throw error;
      }
      if (this.done) return undefined;
      this.controller = controller;
      this.offset = 0;
      return this.finish(this.driver.resume());
    }

    flush(controller) {
      if (this.done) return undefined;
      this.controller = controller;
      this.ended = true;
      return this.finish(this.driver.resume());
    }

    lines() {
      return this.enqueuedLines;
    }
  }

  class SpellStream extends TransformStream {
    #run;

    constructor(options = {}) {
      if (options === null || (typeof options !== 'object' && typeof options !== 'function')) {
        throw new TypeError(`The "options" argument must be of type object. ${received(options)}`);
      }
      const {strict = false} = options;
      if (typeof strict !== 'boolean') {
        throw new TypeError(`The "options.strict" property must be of type boolean. ${received(strict)}`);
      }
      const run = new StreamRun(strict);
      super({
        start: (controller) => run.start(controller),
        transform: (chunk, controller) => run.transform(chunk, controller),
        flush: (controller) => run.flush(controller),
        // Where the engine tells it (Node.js 20, today's browsers): the
        // readable side was cancelled, or the writable side aborted.
        cancel: (reason) => {
          if (!run.done) run.fail(reason);
        },
      });
      this.#run = run;
    }

    // The lines enqueued so far.
    get lines() {
      return this.#run.lines();
    }

    // How the run ended, once it has: {ending, lines, offset, token}.
    get report() {
      return this.#run.report;
    }
  }

  return {spell, spellMany, SpellStream, NotANumberError, version};
}
