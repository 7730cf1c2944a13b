// Runs one test file for CTest: node --test with the TAP reporter, its
// output passed on as it comes. A run that passed but skipped a test for
// want of something this machine lacks (a skip whose reason starts with
// "missing here:", as every such skip of the package's tests says) ends with
// 77, which js/CMakeLists.txt gives CTest as the status of a skipped test,
// so that its summary shows the test as skipped, not passed. A failure
// keeps its status.
import {spawn} from 'node:child_process';

const SKIPPED = 77;
const child = spawn(process.execPath, ['--test', '--test-reporter=tap', process.argv[2]], {stdio: ['ignore', 'pipe', 'inherit']});
let missing = false;
let tail = '';
child.stdout.on('data', (data) => {
  process.stdout.write(data);
  const text = tail + data.toString();
  if (/# SKIP missing here:/.test(text)) missing = true;
  tail = text.slice(-64);
});
child.on('close', (status, signal) => {
  if (signal) process.kill(process.pid, signal);
  process.exitCode = status === 0 && missing ? SKIPPED : status;
});
