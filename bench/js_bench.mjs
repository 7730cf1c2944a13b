#!/usr/bin/env node
// The JavaScript package's figures, beside bench/run: values a second for
// spellMany on a BigInt64Array, spell in a loop, to-words' en-IN converter
// (the peer JavaScript users pick today) and the tests' plain-JavaScript
// spelling, on the first million numbers of bench/run's input; then the
// time of SpellStream and of npx kuti over the whole ten-million-number file
// against build/kuti -T1. Each figure is the best of --runs runs.
//
//   node bench/js_bench.mjs [--runs N] [--numbers N]
//
// Needs the package built (cmake --workflow --preset wasm), its dev tools
// (npm ci in js/, for to-words), and build/kuti (bench/run builds it and
// makes the input).
import {execFileSync, spawnSync} from 'node:child_process';
import {createReadStream, existsSync, openSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {Readable} from 'node:stream';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

import {spell, spellMany, SpellStream} from '../js/lib/kuti.mjs';
import {modelSpell} from '../js/test/model.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const {values: options} = parseArgs({
  options: {runs: {type: 'string', default: '3'}, numbers: {type: 'string', default: '10000000'}},
});
const runs = Number(options.runs);
const numbers = Number(options.numbers);
const program = `${root}build/kuti`;
const cli = `${root}js/bin/kuti.mjs`;

// bench/run's input, made by bench/run's own generator where it is missing.
const inputPath = `${root}build/bench/input-${numbers}.txt`;
if (!existsSync(inputPath)) {
  execFileSync('python3', ['-c', `import runpy; m = runpy.run_path('bench/run', run_name='bench'); m['WORK'].mkdir(parents=True, exist_ok=True); m['make_input'](${numbers})`], {
    cwd: root,
    stdio: 'inherit',
  });
}

function best(what) {
  let fastest = Infinity;
  for (let run = 0; run < runs; run++) {
    const start = process.hrtime.bigint();
    what();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return fastest;
}

// The least processor time (user and system, in seconds) of `runs` runs:
// on a machine that other work shares, wall-clock rates move by a factor of
// two from run to run, processor time much less. The rates below are all
// taken so, to-words' too.
function bestCpu(what) {
  let fastest = Infinity;
  for (let run = 0; run < runs; run++) {
    const before = process.cpuUsage();
    what();
    const used = process.cpuUsage(before);
    fastest = Math.min(fastest, (used.user + used.system) / 1e6);
  }
  return fastest;
}

async function bestAsync(what) {
  let fastest = Infinity;
  for (let run = 0; run < runs; run++) {
    const start = process.hrtime.bigint();
    await what();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return fastest;
}

const million = Math.min(1000000, numbers);
const text = readFileSync(inputPath, 'latin1');
const lines = text.split('\n', million);
const asNumbers = lines.map(Number);
const asBigInts = BigInt64Array.from(lines, BigInt);
const rate = (count, seconds) => `${(count / seconds / 1e6).toFixed(2).padStart(8)} M values/s`;
const figures = {};

console.log(`values: the first ${million.toLocaleString('en-IN')} numbers of ${inputPath}; rates in processor time`);
let sink = 0;
figures.spellMany = million / bestCpu(() => (sink += spellMany(asBigInts).length));
console.log(`spellMany(BigInt64Array)        ${rate(million, million / figures.spellMany)}`);
figures.spell = million / bestCpu(() => {
  for (let i = 0; i < million; i++) sink += spell(asNumbers[i]).length;
});
console.log(`spell(number) in a loop         ${rate(million, million / figures.spell)}`);
// spellMany keeps every text in an array; the loop above drops each at
// once, which spares the garbage collector most of its work. The same loop
// keeping its texts:
figures.spellKept = million / bestCpu(() => {
  const texts = new Array(million);
  for (let i = 0; i < million; i++) texts[i] = spell(asNumbers[i]);
  sink += texts.length;
});
console.log(`spell(number), texts kept       ${rate(million, million / figures.spellKept)}`);
figures.spellBigInt = million / bestCpu(() => {
  for (let i = 0; i < million; i++) sink += spell(asBigInts[i]).length;
});
console.log(`spell(bigint) in a loop         ${rate(million, million / figures.spellBigInt)}`);
figures.model = million / bestCpu(() => {
  for (let i = 0; i < million; i++) sink += modelSpell(asBigInts[i]).length;
});
console.log(`plain JavaScript (tests' model) ${rate(million, million / figures.model)}`);

let toWords = null;
try {
  const {ToWords} = createRequire(`${root}js/`)('to-words');
  toWords = new ToWords({localeCode: 'en-IN'});
} catch {
  console.log('to-words en-IN: not installed (npm ci in js/)');
}
if (toWords) {
  // A tenth of the values: about ten microseconds each.
  const some = Math.ceil(million / 10);
  figures.toWords = some / bestCpu(() => {
    for (let i = 0; i < some; i++) sink += toWords.convert(asNumbers[i]).length;
  });
  console.log(`to-words en-IN convert          ${rate(some, some / figures.toWords)}  (on ${some.toLocaleString('en-IN')} values)`);
  console.log(`spellMany / to-words: ${(figures.spellMany / figures.toWords).toFixed(0)}x (target 100x); ` +
    `spell / to-words: ${(figures.spell / figures.toWords).toFixed(0)}x (target 20x)`);
}

// The whole file: SpellStream over it, npx kuti on it, build/kuti -T1 on it.
const megabytes = (readFileSync(inputPath).length / 1e6).toFixed(1);
console.log(`\nstream: ${numbers.toLocaleString('en-IN')} numbers, ${megabytes} MB`);
// Wall-clock time, and processor time (user and system), which moves less
// where other work shares the machine.
let streamCpu = Infinity;
const streamSeconds = await bestAsync(async () => {
  const before = process.cpuUsage();
  const out = Readable.toWeb(createReadStream(inputPath, {highWaterMark: 1 << 16})).pipeThrough(new SpellStream());
  for await (const chunk of out) sink += chunk.length;
  const used = process.cpuUsage(before);
  streamCpu = Math.min(streamCpu, (used.user + used.system) / 1e6);
});
const row = (label, wall, cpu) =>
  console.log(`${label.padEnd(32)}${wall.toFixed(2).padStart(6)} s${Number.isFinite(cpu) ? `, ${cpu.toFixed(2)} s of processor` : ''}`);
row('SpellStream (Node.js)', streamSeconds, streamCpu);
// A child's processor time, from /usr/bin/time where it is installed.
const timer = existsSync('/usr/bin/time') ? '/usr/bin/time' : null;
const child = (command, args) => {
  let cpu = Infinity;
  const wall = best(() => {
    const [file, list] = timer ? [timer, ['-f', '%U %S', command, ...args]] : [command, args];
    const result = spawnSync(file, list, {stdio: [openSync(inputPath, 'r'), openSync('/dev/null', 'w'), 'pipe']});
    if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
    if (timer) {
      const [user, system] = result.stderr.toString().trim().split(/\s+/).slice(-2).map(Number);
      cpu = Math.min(cpu, user + system);
    }
  });
  return [wall, cpu];
};
const [cliSeconds, cliCpu] = child(process.execPath, [cli]);
row('npx kuti < FILE > /dev/null', cliSeconds, cliCpu);
if (existsSync(program)) {
  const [nativeSeconds, nativeCpu] = child(program, ['-T1']);
  row('build/kuti -T1 < FILE', nativeSeconds, nativeCpu);
  console.log(`SpellStream / native: ${(streamSeconds / nativeSeconds).toFixed(2)}x, npx kuti / native: ` +
    `${(cliSeconds / nativeSeconds).toFixed(2)}x (target within 3x)`);
  if (Number.isFinite(nativeCpu)) {
    console.log(`in processor time: SpellStream ${(streamCpu / nativeCpu).toFixed(2)}x, npx kuti ${(cliCpu / nativeCpu).toFixed(2)}x`);
  }
} else {
  console.log(`build/kuti: not built (cmake --workflow --preset default)`);
}
if (sink < 0) console.log(sink);
