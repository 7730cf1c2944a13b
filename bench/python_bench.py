#!/usr/bin/env python3
"""kuti's Python package against a plain-Python spelling: values per second.

On a million signed 64-bit values, made as bench/run makes its numbers (1 to
15 digits, one in twenty negative, a fixed seed), it times:

- kuti.spell_many on an array.array('q') and on a NumPy int64 array (where
  NumPy is installed): the buffer path, no Python int per value;
- [kuti.spell(v) for v in values], one call per value of a list of ints;
- [spell(v) for v in values] with the plain-Python spelling of
  python/tests/plain_spelling.py, the model the tests check the package with;

after checking that all give the same texts, and prints the median rate of
each over --runs runs, its ratio to the plain-Python spelling's, and the
minor page faults a value took. Then, as spell_many spells with the GIL
released, it times two Python threads each calling spell_many on 4 million
values (--shared-values) against the same two calls one after the other,
and prints the ratio of the two times. Figures only: nothing is asserted
about speed.

Every run makes a million new str objects, some 80 MB that Python's
allocator takes afresh from the kernel and gives back after the run: the
first touch of each page is a page fault, which costs some microseconds on
a virtual machine and is then most of the time of the fast paths. So the
figures are printed twice: as Python runs by default, then again in a
second process whose allocator keeps and reuses freed memory, as in a
process whose heap has grown to its size already (PYTHONMALLOC=malloc, with
glibc's trim and mmap thresholds raised).

    python3 bench/python_bench.py [--runs N] [--values N]

Run it with an interpreter that has the package installed (`pip install .`).
"""

import argparse
import array
import os
import random
import resource
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

import kuti

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python" / "tests"))
import plain_spelling  # noqa: E402


def make_values(count):
    rng = random.Random(20261215)
    values = []
    for _ in range(count):
        digits = rng.randint(1, 15)
        value = rng.randint(10 ** (digits - 1) if digits > 1 else 0, 10 ** digits - 1)
        values.append(-value if rng.randrange(20) == 0 else value)
    return values


# The allocator settings of the second block.
KEEPING_MEMORY = {
    "PYTHONMALLOC": "malloc",
    "MALLOC_TRIM_THRESHOLD_": str(1 << 40),
    "MALLOC_MMAP_THRESHOLD_": str(1 << 30),
    "MALLOC_TOP_PAD_": str(1 << 30),
}


def median_run(job, runs):
    """The median seconds of a run of `job`, and its minor page faults. The
    texts are freed after the clock stops."""
    times, faults = [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        start = time.perf_counter()
        texts = job()
        times.append(time.perf_counter() - start)
        faults.append(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before)
        del texts
    return statistics.median(times), statistics.median(faults)


def two_threads(column, runs):
    """The median seconds of two spell_many calls on `column` one after the
    other, and of the same two calls on two threads at once."""
    def call():
        kuti.spell_many(column)

    def together():
        threads = [threading.Thread(target=call) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    def in_turn():
        call()
        call()

    call()  # the allocator takes its memory once
    times = {"in_turn": [], "together": []}
    for _ in range(runs):
        for name, job in (("in_turn", in_turn), ("together", together)):
            start = time.perf_counter()
            job()
            times[name].append(time.perf_counter() - start)
    return statistics.median(times["in_turn"]), statistics.median(times["together"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--values", type=int, default=1_000_000)
    parser.add_argument("--shared-values", type=int, default=4_000_000,
                        help="the values of each thread's spell_many call")
    options = parser.parse_args()

    values = make_values(options.values)
    column = array.array("q", values)
    jobs = {
        "spell_many(array('q'))": lambda: kuti.spell_many(column),
    }
    try:
        import numpy
        numbers = numpy.array(values, dtype=numpy.int64)
        jobs["spell_many(numpy int64)"] = lambda: kuti.spell_many(numbers)
    except ImportError:
        print("(NumPy is not installed: its array is left out)")
    jobs["[kuti.spell(v) for v in list]"] = lambda: [kuti.spell(v) for v in values]
    jobs["plain-Python spelling"] = lambda: [plain_spelling.spell(v) for v in values]

    texts = {name: job() for name, job in jobs.items()}
    assert all(t == texts["plain-Python spelling"] for t in texts.values()), "the spellings differ"
    del texts

    keeping = all(os.environ.get(k) == v for k, v in KEEPING_MEMORY.items())
    print(f"kuti {kuti.__version__}, Python {sys.version.split()[0]}: {options.values} values, "
          f"median of {options.runs} runs, "
          + ("freed memory kept by the allocator" if keeping else "Python's allocator as it is"))
    measured = {name: median_run(job, options.runs) for name, job in jobs.items()}
    plain = options.values / measured["plain-Python spelling"][0]
    for name, (seconds, faults) in measured.items():
        rate = options.values / seconds
        print(f"  {name:31} {rate / 1e6:6.2f} million values/s {1e9 / rate:6.0f} ns/value "
              f"{rate / plain:5.1f} x plain Python {faults / options.values:6.3f} faults/value")
    shared = array.array("q", (values * -(-options.shared_values // len(values)))[:options.shared_values])
    in_turn, together = two_threads(shared, options.runs)
    print(f"  two spell_many calls of {options.shared_values} values: {in_turn:.2f} s one after the other, "
          f"{together:.2f} s on two threads at once, {together / in_turn:.2f} x")
    if not keeping:
        sys.stdout.flush()
        subprocess.run([sys.executable, *sys.argv], env=dict(os.environ, **KEEPING_MEMORY), check=True)


if __name__ == "__main__":
    main()
