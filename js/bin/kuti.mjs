#!/usr/bin/env node
// npx kuti: the kuti program's command line on Node.js, run by the same
// WebAssembly module as the package: reads signed decimal integers from the
// FILEs, one after another, or from standard input, and writes each as a
// numbered line. The same lines, messages and exit statuses as the program:
// 0 when all went well, 1 when a file could not be read or a write failed, 2
// for a usage error, 3 when --strict met a token that is not a number. The
// command line is read by the program's own parser,
// compiled into kuti-cli.wasm: the same options, checks and texts; -T N is
// checked, and the run takes one thread whatever N is, as --help says.
//
// The run is one call of kuti_spell_stream, whose read takes the inputs in
// turn, synchronously: a line feed between two inputs ends a number at the
// end of one, as the program ends it; a file that cannot be read is reported
// there, after the lines before it (the stream writes every line before each
// read), and the run goes on with the next. With --strict the run is
// kuti_spell_stream_report's, which tells where a token that is not a number
// ended it; the offset is the input's own, from the byte where that input
// started in the run.
import {closeSync, fstatSync, openSync, readFileSync, readSync, statSync, writeSync} from 'node:fs';
import {ENDINGS, StreamDriver, WRITE_ERRORS} from '../lib/core.mjs';
import {numbers} from '../lib/numbers.mjs';

const STATUS_FAILED = 1;
const STATUS_USAGE = 2;
const STATUS_NOT_A_NUMBER = 3;

// The C library's texts for the errors a read or a write may meet.
const REASONS = {
  EACCES: 'Permission denied',
  EAGAIN: 'Resource temporarily unavailable',
  EBADF: 'Bad file descriptor',
  EFBIG: 'File too large',
  EINVAL: 'Invalid argument',
  EIO: 'Input/output error',
  EISDIR: 'Is a directory',
  ELOOP: 'Too many levels of symbolic links',
  EMFILE: 'Too many open files',
  ENAMETOOLONG: 'File name too long',
  ENFILE: 'Too many open files in system',
  ENODEV: 'No such device',
  ENOENT: 'No such file or directory',
  ENOMEM: 'Cannot allocate memory',
  ENOSPC: 'No space left on device',
  ENOTDIR: 'Not a directory',
  ENXIO: 'No such device or address',
  EPERM: 'Operation not permitted',
  EPIPE: 'Broken pipe',
  EROFS: 'Read-only file system',
  ETXTBSY: 'Text file busy',
  EDQUOT: 'Disk quota exceeded',
};

function reason(error) {
  if (REASONS[error.code]) return REASONS[error.code];
  const text = String(error.message ?? error).replace(/^[A-Z]+: /, '').replace(/,.*$/, '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function writeError(text) {
  try {
    writeSync(2, text);
  } catch {}
}

// Blocks for a moment: standard input or output may be a pipe that another
// process left in non-blocking mode.
const pause = new Int32Array(new SharedArrayBuffer(4));
function waitBriefly() {
  Atomics.wait(pause, 0, 0, 2);
}

// The module of the program's own parser and texts (kuti-cli.wasm, made
// from src/program/command_line.cpp and the library's src/speller/quote.cpp).
const cliWasm = readFileSync(new URL('../kuti-cli.wasm', import.meta.url));
const {exports: cliExports} = new WebAssembly.Instance(new WebAssembly.Module(cliWasm), {});
cliExports._initialize();

// `bytes` copied into the module's arguments' area.
function copyIn(bytes) {
  const at = cliExports.arguments(bytes.length);
  if (at === 0) throw new RangeError('WebAssembly memory is exhausted');
  bytes.copy(new Uint8Array(cliExports.memory.buffer, at, bytes.length));
}

// A name or a token as every message of the program shows it, by the
// library's own rule in the module: printable ASCII as it is, every other
// byte, the double quote and the backslash as \xNN. A string is taken as
// the UTF-8 bytes that the file system was given.
function quoted(text) {
  const bytes = Buffer.from(text);
  copyIn(bytes);
  const size = cliExports.quote(bytes.length);
  return Buffer.from(cliExports.memory.buffer, cliExports.result(), size).toString('latin1');
}

// What every message of the program says of a token that is not a number at
// `offset`, after the input's name, in the library's own words in the
// module: 'not a number at byte offset 4: "x"', the token shown as quoted()
// shows it.
function notANumberText(offset, token) {
  const bytes = Buffer.from(token);
  copyIn(bytes);
  const size = cliExports.not_a_number(offset, bytes.length);
  return Buffer.from(cliExports.memory.buffer, cliExports.result(), size).toString('latin1');
}

// The command line, parsed by the program's own parser and texts:
// {what: 'spell', inputs, strict}, or {what: 'help' | 'version' | 'usage',
// text}. The help says too what npx kuti does with -T N.
function parseCommandLine(args) {
  const exports = cliExports;
  const encoded = args.map((argument) => Buffer.from(`${argument}\0`));
  copyIn(Buffer.concat(encoded));
  const action = exports.command_line(args.length);
  const text = Buffer.from(exports.memory.buffer, exports.result(), exports.result_size()).toString();
  const {commandLine} = numbers;
  if (action === commandLine.spell) {
    return {what: 'spell', inputs: text.split('\0').slice(0, -1), strict: exports.strict() !== 0};
  }
  if (action === commandLine.show_help) return {what: 'help', text: text + NPX_THREADS};
  if (action === commandLine.show_version) return {what: 'version', text};
  return {what: 'usage', text};
}

// What --help adds for npx kuti, which spells on one thread.
const NPX_THREADS = `
npx kuti, kuti on Node.js, checks -T N as above and spells on one thread,
whatever N is.
`;

// Whether standard output was closed when this process started. Node.js
// opens /dev/null, for reading and writing, in place of a standard
// descriptor that is closed when it starts, where the program's writes would
// fail with EBADF: so a standard output that is /dev/null opened for both
// (its flags in /proc, on Linux) is taken as closed. A shell's `>/dev/null`
// opens it for writing only. A parent that discards the output by opening
// /dev/null for both (Node.js's stdio 'ignore', Python's DEVNULL) looks the
// same, and meets the error too.
function closedAtStart(descriptor) {
  if (process.platform !== 'linux') return false;
  try {
    const stat = fstatSync(descriptor);
    const devNull = statSync('/dev/null');
    if (!stat.isCharacterDevice() || stat.rdev !== devNull.rdev) return false;
    const flags = /^flags:\s*([0-7]+)$/m.exec(readFileSync(`/proc/self/fdinfo/${descriptor}`, 'utf8'));
    return flags !== null && (parseInt(flags[1], 8) & 3) === 2;  // O_ACCMODE is O_RDWR
  } catch {
    return false;
  }
}
const standardOutputClosed = closedAtStart(1);

// Thrown by the write when the reader has gone: the run ends quietly.
class ReaderGone extends Error {}

// Writes all of `bytes` on standard output; returns 0 or the error.
function writeOut(bytes) {
  if (standardOutputClosed) return {code: 'EBADF'};
  let at = 0;
  while (at < bytes.length) {
    try {
      at += writeSync(1, bytes, at, bytes.length - at);
    } catch (error) {
      if (error.code === 'EAGAIN') {
        waitBriefly();
        continue;
      }
      if (error.code === 'EPIPE') throw new ReaderGone();
      return error;
    }
  }
  return 0;
}

function spellInputs(inputs, strict) {
  let status = 0;
  let next = 0;
  let current = null;  // {descriptor, name}
  // The bytes the run has read, line feeds between inputs too, and where in
  // them each input opened started: {name, start}, in order.
  let position = 0;
  const starts = [];
  let separate = false;
  let standardInputEnded = false;
  let writeFailure = null;
  let exports = null;

  const report = (name, error) => {
    writeError(`kuti: ${name === '-' ? 'read error' : quoted(name)}: ${reason(error)}\n`);
    status = STATUS_FAILED;
  };
  const closeCurrent = () => {
    if (current.descriptor !== 0) closeSync(current.descriptor);
    current = null;
    separate = true;
  };

  function readInputs(at, size) {
    const memory = new Uint8Array(exports.memory.buffer, at, size);
    for (;;) {
      if (separate) {
        separate = false;
        memory[0] = 0x0a;
        position += 1;
        return 1;
      }
      if (current === null) {
        if (next === inputs.length) return 0;
        const name = inputs[next++];
        if (name === '-') {
          if (standardInputEnded) continue;
          standardInputEnded = true;
          current = {descriptor: 0, name};
        } else {
          try {
            current = {descriptor: openSync(name, 'r'), name};
          } catch (error) {
            report(name, error);
            continue;
          }
        }
        starts.push({name, start: position});
      }
      let got;
      try {
        got = readSync(current.descriptor, memory, 0, size, null);
      } catch (error) {
        if (error.code === 'EAGAIN') {
          waitBriefly();
          continue;
        }
        if (error.code === 'EOF') {  // a console's end on Windows
          closeCurrent();
          continue;
        }
        report(current.name, error);
        closeCurrent();
        continue;
      }
      if (got === 0) {
        closeCurrent();
        continue;
      }
      position += got;
      return got;
    }
  }

  function write(at, size) {
    const error = writeOut(new Uint8Array(exports.memory.buffer, at, size));
    if (error === 0) return 0;
    writeFailure = error;
    return WRITE_ERRORS.EIO;  // the message says what failed
  }

  // The same driver as SpellStream's, the run taken out of the module and
  // back in after each read (its roundTrip), so that it goes on in the
  // engine's optimized code once that is ready. Its reads never suspend it.
  const driver = new StreamDriver({read: readInputs, write, roundTrip: true, report: strict});
  const wasm = readFileSync(new URL('../kuti.wasm', import.meta.url));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(wasm), driver.imports);
  exports = instance.exports;
  const ending = driver.run(exports);
  if (current !== null && current.descriptor !== 0) closeSync(current.descriptor);
  if (ending === ENDINGS.write_error) {
    writeError(`kuti: write error: ${reason(writeFailure ?? {code: 'EIO'})}\n`);
    return STATUS_FAILED;
  }
  if (ending === ENDINGS.not_a_number) {
    // Every line before the token is written: the message follows them.
    const {offset, token} = driver.token();
    const input = starts.findLast(({start}) => start <= offset);
    const name = input.name === '-' ? 'standard input' : quoted(input.name);
    writeError(`kuti: ${name}: ${notANumberText(offset - input.start, token)}\n`);
    return STATUS_NOT_A_NUMBER;
  }
  return status;
}

function print(text) {
  const error = writeOut(Buffer.from(text));
  if (error === 0) return 0;
  writeError(`kuti: write error: ${reason(error)}\n`);
  return STATUS_FAILED;
}

function run(args) {
  const line = parseCommandLine(args);
  switch (line.what) {
    case 'help':
    case 'version':
      return print(line.text);
    case 'usage':
      writeError(line.text);
      return STATUS_USAGE;
    default:
      return spellInputs(line.inputs, line.strict);
  }
}

try {
  process.exitCode = run(process.argv.slice(2));
} catch (error) {
  if (!(error instanceof ReaderGone)) throw error;
  // As the program when its reader leaves: no message, the status of a
  // process ended by SIGPIPE.
  process.exitCode = 128 + 13;
}
