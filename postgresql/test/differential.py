#!/usr/bin/env python3
"""kuti_spell and kuti_lines of the PostgreSQL extension against the kuti
program, on 100,000 values: the edges of every unit and of bigint, small
values, values of every length of digits, and values drawn from the whole
bigint range, from a fixed seed.

    test/differential.py KUTI_PROGRAM

Run by `make differential` inside test/with-server, which sets PGHOST and the
rest for psql; it installs the extension into the database it connects to.
Each value's line from the program must be the one kuti_spell(bigint) and
kuti_spell(numeric) give it, and kuti_lines of the whole text must be the
program's output, line for line. Exits non-zero on the first differences,
printing a few of them.
"""

import random
import subprocess
import sys

COUNT = 100_000
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def values():
    edges = {0, 1, -1, INT64_MIN, INT64_MAX, INT64_MIN + 1, INT64_MAX - 1}
    for power in range(19):
        for base in (10**power, 7 * 10**power, 10**power * 10**7, 99 * 10**power):
            for near in (base - 1, base, base + 1):
                if INT64_MIN <= near <= INT64_MAX:
                    edges.update((near, -near))
    rng = random.Random(61734902)
    chosen = sorted(edges)
    chosen += range(0, 2000)
    while len(chosen) < COUNT:
        kind = rng.randrange(3)
        if kind == 0:  # every length of digits alike
            digits = rng.randint(1, 19)
            value = rng.randint(10 ** (digits - 1), min(10**digits - 1, INT64_MAX))
            chosen.append(value if rng.random() < 0.9 else -value)
        elif kind == 1:  # the whole range alike
            chosen.append(rng.randint(INT64_MIN, INT64_MAX))
        else:  # made of units: digits at the unit's places only
            value = sum(rng.randint(0, 99) * 10**place for place in (2, 3, 5, 7, 12, 14) if rng.random() < 0.5)
            chosen.append(min(value, INT64_MAX))
    return chosen[:COUNT]


def psql(*args, stdin=None):
    command = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", *args]
    done = subprocess.run(command, input=stdin, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"psql {' '.join(args)} failed: {done.stderr}")
    return done.stdout


def compare(what, got, want):
    wrong = [(i, g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w]
    if len(got) != len(want) or wrong:
        print(f"{what}: {len(got)} lines for {len(want)}, {len(wrong)} differ", file=sys.stderr)
        for i, g, w in wrong[:5]:
            print(f"  line {i + 1}: got {g!r}, the program wrote {w!r}", file=sys.stderr)
        return False
    print(f"{what}: {len(got)} lines, as the program's")
    return True


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: differential.py KUTI_PROGRAM")
    numbers = values()
    text = "\n".join(map(str, numbers)) + "\n"
    program = subprocess.run([sys.argv[1]], input=text, capture_output=True, text=True, check=True)
    lines = program.stdout.split("\n")
    if lines[-1] != "":
        sys.exit("the program's output does not end with a line feed")
    lines.pop()

    psql("-c", "CREATE EXTENSION IF NOT EXISTS kuti",
         "-c", "CREATE TABLE kuti_differential (n bigint PRIMARY KEY, v bigint NOT NULL)")
    rows = "".join(f"{n}\t{v}\n" for n, v in enumerate(numbers, 1))
    psql("-c", "COPY kuti_differential (n, v) FROM STDIN", stdin=rows)

    def numbered(spellings):
        return [f"{n:3d}." + (f" {s}" if s else "") for n, s in enumerate(spellings, 1)]

    bigint = psql("-c", "SELECT kuti_spell(v) FROM kuti_differential ORDER BY n").split("\n")[:-1]
    numeric = psql("-c", "SELECT kuti_spell(v::numeric) FROM kuti_differential ORDER BY n").split("\n")[:-1]
    from_lines = psql("-c", "SELECT kuti_lines(string_agg(v::text, E'\\n' ORDER BY n)) FROM kuti_differential")
    passed = compare("kuti_spell(bigint)", numbered(bigint), lines)
    passed = compare("kuti_spell(numeric)", numbered(numeric), lines) and passed
    passed = compare("kuti_lines", from_lines.split("\n")[:-1], lines) and passed
    psql("-c", "DROP TABLE kuti_differential")
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
