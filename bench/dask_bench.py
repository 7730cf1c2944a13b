#!/usr/bin/env python3
"""kuti.dask against the program: seconds over the same file.

On bench/run's input of ten million numbers (made by bench/run's own code,
and kept under build/bench/ as it keeps it), it times

- `python3 -m kuti.dask --blocksize 16MiB FILE FOLDER`, which starts a
  distributed.LocalCluster of two worker processes, a thread each, spells
  the file into part files and closes the cluster: start-up included;
- spell_file on a LocalCluster of two workers started before the clock
  starts, as on a cluster that is up already;
- `build/kuti -T2 FILE > OUT`, the program on two threads, writing to a file
  on the same disk;

after checking that the parts, joined, are the program's output; and then
the same on a file twice as large, the input written twice. It prints the
median seconds of each over --runs runs and the ratios to the program's.
Then the cost of the blocks' checksum, a CRC-32 that each of the two
passes takes of its block: spell_file on the running cluster with it and
with a checksum that does nothing, put in its place on the workers, per
block (the seconds times the workers, over the blocks); and the CRC-32's
own time against survey_piece and spell_piece of the block alone, in this
process.
Figures only: nothing is asserted about speed.

    python3 bench/dask_bench.py [--runs N] [--numbers N]

Run it with an interpreter that has the package installed (`pip install .`)
and Dask (Debian: python3-dask, python3-distributed), after building
build/kuti (`bench/run` or `cmake --workflow --preset default`).
"""

import argparse
import hashlib
import runpy
import shutil
import statistics
import subprocess
import sys
import time
import zlib
from pathlib import Path

import distributed

import kuti
import kuti.dask

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build" / "bench"
KUTI = ROOT / "build" / "kuti"
BLOCKSIZE = 16 * 2**20


def make_input(numbers):
    """bench/run's input of `numbers` numbers, made by its make_input."""
    return runpy.run_path(str(ROOT / "bench" / "run"), run_name="bench_run")["make_input"](numbers)


def twice(path):
    """The file `path` written twice over, in a file of its own."""
    doubled = path.with_name(path.stem + "-twice.txt")
    if not doubled.exists():
        partial = doubled.with_suffix(".partial")
        with open(partial, "wb") as out:
            for _ in range(2):
                with open(path, "rb") as source:
                    shutil.copyfileobj(source, out, 2**24)
        partial.rename(doubled)
    return doubled


def digest(paths):
    hashed = hashlib.sha256()
    for path in paths:
        with open(path, "rb") as file:
            for chunk in iter(lambda: file.read(2**24), b""):
                hashed.update(chunk)
    return hashed.hexdigest()


def parts(folder):
    return sorted(folder.glob("part-*.txt"))


def timed(job, runs, before=lambda: None):
    times = []
    for _ in range(runs):
        before()
        start = time.perf_counter()
        job()
        times.append(time.perf_counter() - start)
    return statistics.median(times), min(times)


def measure(source, runs, client):
    """The median and fastest seconds of the three ways over `source`, after
    checking that they give the same lines."""
    out = WORK / "dask-bench-out.txt"
    folder = WORK / "dask-bench-parts"

    def clear():
        shutil.rmtree(folder, ignore_errors=True)

    def program():
        with open(out, "wb") as sink:
            subprocess.run([str(KUTI), "-T2", str(source)], stdout=sink, check=True)

    def command():
        subprocess.run([sys.executable, "-m", "kuti.dask", "--blocksize", str(BLOCKSIZE), str(source),
                        str(folder)], check=True, stderr=subprocess.DEVNULL)

    def running_cluster():
        kuti.dask.spell_file(source, folder, blocksize=BLOCKSIZE, client=client)

    program()
    expected = digest([out])
    for job in (command, running_cluster):
        clear()
        job()
        assert digest(parts(folder)) == expected, f"{job.__name__}: the parts differ from kuti's output"
    figures = {
        "build/kuti -T2 FILE > OUT": timed(program, runs),
        "python3 -m kuti.dask (cluster started)": timed(command, runs, clear),
        "spell_file on a running cluster": timed(running_cluster, runs, clear),
    }
    clear()
    out.unlink()
    return figures


def quickest(job, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        job()
        times.append(time.perf_counter() - start)
    return min(times)


def _no_checksum():
    """Run on the workers: kuti.dask without its checksum."""
    kuti.dask._checksum = lambda data: 0


def _the_checksum():
    kuti.dask._checksum = zlib.crc32


def checksum_cost(source, runs, client):
    """The seconds of the blocks' checksum, as parts of a block's time:
    printed. The runs with it and without it take turns, twice, and the
    lesser of each pair of medians is compared."""
    folder = WORK / "dask-bench-parts"
    workers = len(client.scheduler_info()["workers"])
    blocks = -(-source.stat().st_size // BLOCKSIZE)

    def running_cluster():
        kuti.dask.spell_file(source, folder, blocksize=BLOCKSIZE, client=client)

    def clear():
        shutil.rmtree(folder, ignore_errors=True)

    seconds = {}
    for name, change in (("with", _the_checksum), ("without", _no_checksum)) * 2:
        client.run(change)
        change()
        seconds.setdefault(name, []).append(timed(running_cluster, runs, clear)[0])
    clear()
    with_it, without = min(seconds["with"]), min(seconds["without"])
    per_block = with_it * workers / blocks
    print(f"checksum: spell_file on the running cluster, {blocks} blocks, {workers} workers: {with_it:.3f} s "
          f"with it, {without:.3f} s without: {(with_it - without) * workers / blocks * 1e3:+.1f} ms a block, "
          f"{(with_it - without) / with_it * 100:+.1f} % of a block's {per_block * 1e3:.0f} ms")

    with open(source, "rb") as file:
        block = file.read(BLOCKSIZE)
    crc = quickest(lambda: zlib.crc32(block))
    survey = quickest(lambda: kuti.survey_piece(block))
    out = WORK / "dask-bench-block.txt"
    with open(out, "wb") as sink:
        spell = quickest(lambda: (sink.seek(0), kuti.spell_piece(block, kuti.PieceBoundary(), sink)))
    out.unlink()
    print(f"  a CRC-32 of {len(block) / 2**20:.0f} MiB takes {crc * 1e3:.1f} ms, two a block "
          f"{2 * crc * 1e3:.1f} ms of CPU: {2 * crc / per_block * 100:.1f} % of a block's time in spell_file, "
          f"{2 * crc / (survey + spell) * 100:.1f} % of survey_piece and spell_piece of the block alone "
          f"({survey * 1e3:.0f} + {spell * 1e3:.0f} ms, in this process, to a file), beside which the "
          f"tasks take it in a thread of their own")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--numbers", type=int, default=10_000_000)
    options = parser.parse_args()
    if not KUTI.is_file():
        sys.exit(f"no program at {KUTI}: build it with cmake --workflow --preset default")

    WORK.mkdir(parents=True, exist_ok=True)
    source = make_input(options.numbers)
    print(f"kuti {kuti.__version__}, Dask distributed {distributed.__version__}: blocks of 16 MiB, "
          f"a LocalCluster of two worker processes, a thread each; median (fastest) of {options.runs} runs")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        for path, numbers in ((source, options.numbers), (twice(source), 2 * options.numbers)):
            size = path.stat().st_size
            print(f"{numbers} numbers, {size / 2**20:.0f} MiB, {-(-size // BLOCKSIZE)} blocks:")
            figures = measure(path, options.runs, client)
            program = figures["build/kuti -T2 FILE > OUT"][0]
            for name, (median, fastest) in figures.items():
                print(f"  {name:40} {median:6.2f} s ({fastest:.2f}) {median / program:6.1f} x the program")
        checksum_cost(source, options.runs, client)


if __name__ == "__main__":
    main()
