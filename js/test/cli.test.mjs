// npx kuti: the table of stream cases over real pipes, and the program's own
// lines, messages and statuses, compared with build/kuti where it is built.
import assert from 'node:assert/strict';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import {closeSync, existsSync, mkdtempSync, openSync, rmSync, symlinkSync, writeFileSync, writeSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, describe, test} from 'node:test';
import {setTimeout as pause} from 'node:timers/promises';
import {fileURLToPath} from 'node:url';

import {checkOutput, quotedToken, streamCases} from './cases.mjs';

const cli = fileURLToPath(new URL('../bin/kuti.mjs', import.meta.url));
const program = process.env.KUTI_PROGRAM ?? fileURLToPath(new URL('../../build/kuti', import.meta.url));
const noProgram = existsSync(program) ? false : `missing here: ${program} (cmake --workflow --preset default builds it)`;

// Runs the command line on `input` through a pipe, as a user's shell would.
function run(command, args, {input = '', cwd} = {}) {
  const result = spawnSync(command, args, {input, cwd, maxBuffer: 1 << 28});
  return {status: result.status, signal: result.signal, stdout: result.stdout.toString('latin1'), stderr: result.stderr.toString()};
}
const runCli = (args, options) => run(process.execPath, [cli, ...args], options);

// Waits until `check()` holds, for at most ten seconds.
async function until(check, what) {
  for (let waited = 0; !check(); waited += 2) {
    if (waited > 10000) assert.fail(`waited ten seconds for ${what}`);
    await pause(2);
  }
}

// The table's cases that end in a failed read are left out: a read of a pipe
// cannot be made to fail from outside.
const pipeCases = streamCases.filter((entry) => entry.end !== 'read_error');

for (const args of [[], ['--strict']]) {
  describe(`npx kuti${args.map((arg) => ` ${arg}`).join('')} runs the table of stream cases over pipes`, () => {
    for (const entry of pipeCases) {
      test(entry.name, async () => {
        // Every write fails: standard output is /dev/full.
        const full = entry.end === 'write_error' ? openSync('/dev/full', 'w') : null;
        const child = spawn(process.execPath, [cli, ...args], {stdio: ['pipe', full ?? 'pipe', 'pipe']});
        if (full !== null) closeSync(full);
        child.stdin.on('error', () => {});  // the run may end before its input does
        let stdout = '';
        let stderr = '';
        child.stdout?.on('data', (data) => (stdout += data.toString('latin1')));
        child.stderr.on('data', (data) => (stderr += data));
        const exited = new Promise((resolve) => child.on('close', (status) => resolve(status)));
        let ended = false;
        exited.then(() => (ended = true));
        const lines = () => stdout.split('\n').length - 1;
        for (const [i, burst] of entry.burstBytes.entries()) {
          if (ended) break;
          if (!child.stdin.write(burst)) await new Promise((resolve) => child.stdin.once('drain', resolve));
          if (i < entry.outBeforePause.length) {
            const wanted = entry.outBeforePause[i];
            await until(() => lines() >= wanted || ended, `${wanted} lines after burst ${i + 1}`);
            assert.ok(lines() >= wanted, `lines after burst ${i + 1}`);
          }
        }
        if (!entry.stays_open) child.stdin.end();
        const status = await exited;  // a source that stays open: the run ends on its own
        child.stdin.destroy();
        if (entry.end === 'write_error') {
          assert.equal(stderr, 'kuti: write error: No space left on device\n');
          assert.equal(status, 1);
          return;
        }
        if (args.length !== 0 && entry.stoppedAt !== null) {
          // --strict: the lines before the token, then the message, status 3.
          const {offset, token} = entry.stoppedAt;
          assert.equal(stderr, `kuti: standard input: not a number at byte offset ${offset}: "${quotedToken(token)}"\n`);
          assert.equal(status, 3);
        } else {
          assert.equal(stderr, '');
          assert.equal(status, 0);
        }
        checkOutput(assert, entry, stdout);
      });
    }
  });
}

// Runs `command args` from a shell whose redirections `shell` gives (">&-"
// closes standard output), on `input`.
function runInShell(shell, command, args, input) {
  const result = spawnSync('/bin/sh', ['-c', `"$@" ${shell}`, 'sh', command, ...args], {input});
  return {status: result.status, stdout: result.stdout.toString('latin1'), stderr: result.stderr.toString()};
}

describe('npx kuti with standard output closed, or on /dev/null', {skip: process.platform !== 'linux' && 'Linux shows how a descriptor was opened'}, () => {
  const badDescriptor = {status: 1, stdout: '', stderr: 'kuti: write error: Bad file descriptor\n'};
  const cases = [
    ['lines, closed', '>&-', [], '5\n', badDescriptor],
    ['--help, closed', '>&-', ['--help'], '', badDescriptor],
    ['--version, closed', '>&-', ['--version'], '', badDescriptor],
    ['lines, on /dev/null', '>/dev/null', [], '5 6\n', {status: 0, stdout: '', stderr: ''}],
    ['a usage error, closed', '>&-', ['-x'], '', {status: 2, stdout: '', stderr: "kuti: unrecognized option '-x'\nTry 'kuti --help' for more information.\n"}],
  ];
  for (const [name, shell, args, input, expected] of cases) {
    test(name, () => {
      assert.deepEqual(runInShell(shell, process.execPath, [cli, ...args], input), expected);
      if (!noProgram) assert.deepEqual(runInShell(shell, program, args, input), expected, 'build/kuti does the same');
    });
  }
});

// Every name and argument that a message repeats is shown as the token of
// --strict is: printable ASCII as it is, every other byte, the double quote
// and the backslash as \xNN, so that no control byte reaches a terminal.
describe('npx kuti shows the names and arguments in its messages safely', () => {
  const folder = mkdtempSync(join(tmpdir(), 'kuti-cli-names-'));
  after(() => rmSync(folder, {recursive: true, force: true}));
  const odd = 'odd\x1b]0;\x07"\\.txt';
  writeFileSync(join(folder, odd), '5 \x01x 6\n');
  const tryHelp = "Try 'kuti --help' for more information.\n";
  const cases = [
    ['a missing file with a control sequence', ['no\x1b[2Jsuch'], 1, '', 'kuti: no\\x1B[2Jsuch: No such file or directory\n'],
    ['a missing file named beyond ASCII', ['\u09eb\n.txt'], 1, '', 'kuti: \\xE0\\xA7\\xAB\\x0A.txt: No such file or directory\n'],
    ['--strict names the file as it shows the token', ['--strict', odd], 3, '  1. 5\n',
      'kuti: odd\\x1B]0;\\x07\\x22\\x5C.txt: not a number at byte offset 2: "\\x01x"\n'],
    ['an unknown option', ['--\x1b[2Jx'], 2, '', "kuti: unrecognized option '--\\x1B[2Jx'\n" + tryHelp],
    ['a bad N', ['-T', '4\x1b[2J'], 2, '', "kuti: invalid number of threads '4\\x1B[2J' for '-T'\n" + tryHelp],
  ];
  for (const [name, args, status, stdout, stderr] of cases) {
    test(name, () => {
      const expected = {status, signal: null, stdout, stderr};
      assert.deepEqual(runCli(args, {cwd: folder}), expected);
      if (!noProgram) assert.deepEqual(run(program, args, {cwd: folder}), expected, 'build/kuti does the same');
    });
  }
});

describe('npx kuti does as build/kuti does', {skip: noProgram}, () => {
  const folder = mkdtempSync(join(tmpdir(), 'kuti-cli-'));
  after(() => rmSync(folder, {recursive: true, force: true}));
  const file = (name, text) => {
    writeFileSync(join(folder, name), text);
    return name;
  };
  file('a.txt', '38215 61734902\n1');
  file('b.txt', '2 -3 +4\n');
  file('stop.txt', '5 6 x 7\n');
  file('empty.txt', '');
  file('many.txt', Array.from({length: 20000}, (_, i) => i * 104729 - 5000).join(' ') + '\n');
  file('first.txt', 'x1 2\n');
  file('tail.txt', '7 8x');
  symlinkSync('loop', join(folder, 'loop'));
  file('odd.txt', Buffer.concat([Buffer.from('1 \x01"\\\x7f', 'latin1'), Buffer.from([0xe0, 0xa7, 0x00]), Buffer.from(`${'z'.repeat(60)} 2\n`)]));

  const cases = [
    ['standard input', [], '12 34\n56'],
    ['files in turn, with labels going on', ['a.txt', 'b.txt'], ''],
    ['a number ended by the end of its file', ['a.txt', 'a.txt'], ''],
    ['standard input between files, and named twice', ['a.txt', '-', 'b.txt', '-'], '7 8'],
    ['a file that cannot be opened, then the next', ['a.txt', 'missing.txt', 'b.txt'], ''],
    ['a directory', ['.', 'b.txt'], ''],
    ['a non-number ends the run and later files are not read', ['stop.txt', 'missing.txt', 'b.txt'], ''],
    ['an empty file', ['empty.txt', 'b.txt'], ''],
    ['many numbers', ['many.txt'], ''],
    ['"--" ends the options', ['--', '-', 'b.txt'], '9'],
    ['-T N', ['-T', '3', 'b.txt'], ''],
    ['-TN and --threads=N', ['-T0', '--threads=2', 'b.txt'], ''],
    ['--threads N', ['--threads', '4294967295', 'b.txt'], ''],
    ['--help', ['--help', 'b.txt'], ''],
    ['--version', ['b.txt', '--version'], ''],
    ['an unknown option', ['-x'], ''],
    ['an unknown long option after a file', ['b.txt', '--frobnicate'], ''],
    ['-T without N', ['-T'], ''],
    ['--threads without N', ['--threads'], ''],
    ['a bad N', ['-T', '-1'], ''],
    ['N beyond 32 bits', ['-T4294967296'], ''],
    ['N with a sign', ['--threads=+2'], ''],
    ['an empty N', ['--threads='], ''],
    ['--strict without a token', ['--strict', 'a.txt', 'b.txt'], ''],
    ['--strict: a token in the first file, whose offset is its own', ['--strict', 'b.txt', 'stop.txt', 'b.txt'], ''],
    ['--strict after a file that cannot be read: status 3', ['a.txt', 'missing.txt', 'stop.txt', '--strict'], ''],
    ['--strict: a token in standard input between files', ['--strict', 'a.txt', '-', 'b.txt'], '1 2 +-3 4'],
    ['--strict: a token at the first byte after an empty file', ['--strict', 'empty.txt', 'first.txt'], ''],
    ['--strict: a token ended by the end of its file', ['--strict', 'b.txt', 'tail.txt', 'b.txt'], ''],
    ['--strict: control bytes, a quote and a backslash, and 40 bytes at most', ['--strict', 'odd.txt'], ''],
    ['--stri, an abbreviation of --strict', ['--stri', '-T2', 'stop.txt'], ''],
    ['--strict=x', ['--strict=x', 'b.txt'], ''],
    ['standard input twice with a missing file and a directory between', ['-', 'missing.txt', '.', '-', 'b.txt'], '1 2'],
    ['--strict: a token in the file after standard input, its offset from that file', ['--strict', '-', 'stop.txt'], '1 2 3'],
    ['--strict: a token in the second of two files of one name', ['--strict', 'b.txt', 'tail.txt', 'tail.txt'], ''],
    // Codes whose words wasi-libc gives otherwise than glibc, and others.
    ['a symbolic link to itself', ['a.txt', 'loop', 'b.txt'], ''],
    ['a name too long', ['x'.repeat(300), 'b.txt'], ''],
    ['a path through a file', ['a.txt/b.txt', 'b.txt'], ''],
  ];
  // npx kuti's help is the program's, and says what npx kuti does with -T.
  const npxThreads = '\nnpx kuti, kuti on Node.js, checks -T N as above and spells on one thread,\nwhatever N is.\n';
  for (const [name, args, input] of cases) {
    test(name, () => {
      const expected = run(program, args, {input, cwd: folder});
      if (name === '--help') expected.stdout += npxThreads;
      const got = runCli(args, {input, cwd: folder});
      assert.deepEqual(got, expected);
    });
  }

  // Standard output is /dev/full: the first write that reaches it fails,
  // whether the lines so far go out before a file is opened, before a
  // message or at the end.
  const fullCases = [
    ['files in turn', ['a.txt', 'b.txt']],
    ['a missing file after lines', ['a.txt', 'missing.txt', 'b.txt']],
    ['a missing file before any line', ['missing.txt', 'b.txt']],
    ['--strict: a token after lines', ['--strict', 'b.txt', 'stop.txt']],
    ['--strict: a token before any line', ['--strict', 'first.txt']],
    ['nothing to write', ['empty.txt']],
    ['--help', ['--help']],
    ['--version', ['--version']],
  ];
  for (const [name, args] of fullCases) {
    test(`on /dev/full: ${name}`, () => {
      const onFull = (command, commandArgs) => {
        const full = openSync('/dev/full', 'w');
        try {
          const result = spawnSync(command, commandArgs, {cwd: folder, stdio: ['ignore', full, 'pipe']});
          return {status: result.status, signal: result.signal, stderr: result.stderr.toString()};
        } finally {
          closeSync(full);
        }
      };
      assert.deepEqual(onFull(process.execPath, [cli, ...args]), onFull(program, args));
    });
  }

  // The lines of the files before a FIFO are out before it is opened, which
  // waits for its writer.
  test('the lines so far go out before a FIFO is opened', {skip: process.platform === 'win32' && 'no FIFOs'}, async () => {
    const fifo = join(folder, 'fifo');
    execFileSync('mkfifo', [fifo]);
    const child = spawn(process.execPath, [cli, 'b.txt', 'fifo', 'b.txt'], {cwd: folder});
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (data) => (stdout += data));
    child.stderr.on('data', (data) => (stderr += data));
    const status = new Promise((resolve) => child.on('close', resolve));
    await until(() => stdout.split('\n').length - 1 >= 3, 'the lines of b.txt');
    const writer = openSync(fifo, 'w');
    writeSync(writer, '5\n');
    closeSync(writer);
    assert.equal(await status, 0);
    assert.equal(stderr, '');
    assert.equal(stdout, run(program, ['b.txt', '-', 'b.txt'], {input: '5\n', cwd: folder}).stdout);
  });

  // A reader that is gone before the run writes: the writes fail with EPIPE,
  // and the run ends as the program ended by SIGPIPE, without a word.
  test('a reader gone from the start ends the run quietly, reading standard input or files', () => {
    for (const args of [['-'], ['many.txt', 'missing.txt']]) {
      const script = '{ "$@" < many.txt; echo "status $?" >&2; } | :';
      const inShell = (command) => spawnSync('/bin/sh', ['-c', script, 'sh', ...command], {cwd: folder}).stderr.toString();
      const expected = inShell([program, ...args]);
      assert.equal(expected, 'status 141\n');
      assert.equal(inShell([process.execPath, cli, ...args]), expected);
    }
  });

  test('a reader that leaves early ends the run quietly', async () => {
    const child = spawn(process.execPath, [cli, 'many.txt', 'many.txt', 'many.txt'], {cwd: folder});
    let stderr = '';
    child.stderr.on('data', (data) => (stderr += data));
    child.stdout.once('data', () => child.stdout.destroy());
    const status = await new Promise((resolve) => child.on('close', resolve));
    assert.equal(stderr, '');
    assert.equal(status, 141);
  });
});
