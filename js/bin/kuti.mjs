#!/usr/bin/env node
// npx kuti: the kuti program's command line on Node.js: reads signed decimal
// integers from the FILEs, one after another, or from standard input, and
// writes each as a numbered line. The run is the program's own, compiled
// into kuti-cli.wasm (src/program/program_run.cpp with the library's
// one-thread loop): its options, the order in which it reads the inputs,
// its lines, messages and exit statuses (0 when all went well, 1 when a file
// could not be read or a write failed, 2 for a usage error, 3 when --strict
// met a token that is not a number). -T N is checked, and the run takes one
// thread whatever N is, as --help says.
//
// This file is the module's host: it opens, reads and closes the files and
// writes the standard streams for it, with Node.js's synchronous calls, and
// gives it each failure as the code of the module's C library, whose words
// the messages then say.
import {closeSync, fstatSync, openSync, readFileSync, readSync, statSync, writeSync} from 'node:fs';
import {numbers} from '../lib/numbers.mjs';

// The module's code for a failure of a Node.js call; EIO for a failure that
// has none.
const {errors} = numbers;
const codeOf = (error) => errors[error?.code] ?? errors.EIO;

// Blocks for a moment: standard input or output may be a pipe that another
// process left in non-blocking mode.
const pause = new Int32Array(new SharedArrayBuffer(4));
function waitBriefly() {
  Atomics.wait(pause, 0, 0, 2);
}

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

let memory = null;  // the module's memory, once it is made
const bytesAt = (at, size) => new Uint8Array(memory.buffer, at, size);

// Writes all of `bytes` on `descriptor`; returns 0 or the error.
function writeAll(descriptor, bytes) {
  let at = 0;
  while (at < bytes.length) {
    try {
      at += writeSync(descriptor, bytes, at, bytes.length - at);
    } catch (error) {
      if (error.code === 'EAGAIN') {
        waitBriefly();
        continue;
      }
      return error;
    }
  }
  return 0;
}

// The module's imports. An input's handle is its descriptor: standard input
// is 0.
const host = {
  open(at, size) {
    try {
      return openSync(Buffer.from(bytesAt(at, size)), 'r');
    } catch (error) {
      return -codeOf(error);
    }
  },
  regular_file(handle) {
    try {
      return fstatSync(handle).isFile() ? 1 : 0;
    } catch {
      return 0;
    }
  },
  read(handle, at, size) {
    for (;;) {
      try {
        return readSync(handle, bytesAt(at, size), 0, size, null);
      } catch (error) {
        if (error.code === 'EAGAIN') {
          waitBriefly();
          continue;
        }
        if (error.code === 'EOF') return 0;  // a console's end on Windows
        return -codeOf(error);
      }
    }
  },
  close(handle) {
    try {
      closeSync(handle);
    } catch {}
  },
  write_output(at, size) {
    if (standardOutputClosed) return errors.EBADF;
    const error = writeAll(1, bytesAt(at, size));
    if (error === 0) return 0;
    if (error.code === 'EPIPE') throw new ReaderGone();
    return codeOf(error);
  },
  write_error(at, size) {
    writeAll(2, bytesAt(at, size));
  },
};

const wasm = readFileSync(new URL('../kuti-cli.wasm', import.meta.url));
const {exports} = new WebAssembly.Instance(new WebAssembly.Module(wasm), {kuti: host});
memory = exports.memory;
exports._initialize();

// Runs the module on the arguments after the program's name, each copied in
// with a NUL byte after it; returns the exit status.
function run(args) {
  const bytes = Buffer.concat(args.map((argument) => Buffer.from(`${argument}\0`)));
  const at = exports.arguments(bytes.length);
  if (at === 0) throw new RangeError('WebAssembly memory is exhausted');
  bytesAt(at, bytes.length).set(bytes);
  return exports.run(args.length);
}

try {
  process.exitCode = run(process.argv.slice(2));
} catch (error) {
  if (!(error instanceof ReaderGone)) throw error;
  // As the program when its reader leaves: no message, the status of a
  // process ended by SIGPIPE.
  process.exitCode = 128 + 13;
}
