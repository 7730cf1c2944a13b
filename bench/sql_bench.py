#!/usr/bin/env python3
"""The database extensions' speed: figures, nothing asserted.

PostgreSQL: `SELECT sum(length(f(x))) FROM numbers` over a table of a
million bigints, for f the extension's kuti_spell, two PL/pgSQL spellings of
the kinds users write by hand (below, each checked to give kuti_spell's text
for every row first), and x::text, the floor of any function that returns
text. On a
server of its own (postgresql/test/with-server), without parallel workers, so
that each figure is one core's; the extension must be installed first
(make -C postgresql install).

SQLite: the same sum with the extension build/sqlite/kuti.so (the default
preset builds it) against printf('%d', x), in Python's sqlite3: with
/usr/bin/python3 where this Python's sqlite3 cannot load extensions.

Each figure is the median of the runs, with the fastest beside it.

    bench/sql_bench.py [--runs N] [--rows N] [--only postgresql|sqlite]
"""

import argparse
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WITH_SERVER = ROOT / "postgresql" / "test" / "with-server"
SQLITE_EXTENSION = ROOT / "build" / "sqlite" / "kuti.so"

# Two spellings as users write them by hand in PL/pgSQL, each giving
# kuti_spell's text. The common form, as question-and-answer sites show it:
# a function for the units below one kuti, walking a table of the units, and
# one that calls it for the kuti count and for the rest.
PLPGSQL_COMMON = r"""
CREATE FUNCTION spell_below_kuti(n bigint) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  divisors bigint[] := ARRAY[100000, 1000, 100];
  words text[] := ARRAY['lakh', 'hajar', 'shata'];
  parts text[] := '{}';
  i int;
BEGIN
  FOR i IN 1..array_length(divisors, 1) LOOP
    IF n >= divisors[i] THEN
      parts := parts || ((n / divisors[i])::text || ' ' || words[i]);
      n := n % divisors[i];
    END IF;
  END LOOP;
  IF n > 0 THEN
    parts := parts || n::text;
  END IF;
  RETURN array_to_string(parts, ' ');
END
$$;
CREATE FUNCTION spell_by_hand(n bigint) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
BEGIN
  IF n <= 0 THEN
    RETURN '';
  ELSIF n >= 10000000 THEN
    RETURN trim(spell_below_kuti(n / 10000000) || ' kuti ' || spell_below_kuti(n % 10000000));
  ELSE
    RETURN spell_below_kuti(n);
  END IF;
END
$$;
"""

# The compact form: one function, integer arithmetic and concatenation alone.
PLPGSQL_COMPACT = r"""
CREATE FUNCTION spell_compact(n bigint) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  result text := '';
  part bigint;
  pass int;
BEGIN
  IF n <= 0 THEN
    RETURN '';
  END IF;
  FOR pass IN 1..2 LOOP
    part := CASE pass WHEN 1 THEN n / 10000000 ELSE n % 10000000 END;
    IF part > 0 THEN
      IF part >= 100000 THEN
        result := result || ' ' || (part / 100000) || ' lakh';
        part := part % 100000;
      END IF;
      IF part >= 1000 THEN
        result := result || ' ' || (part / 1000) || ' hajar';
        part := part % 1000;
      END IF;
      IF part >= 100 THEN
        result := result || ' ' || (part / 100) || ' shata';
        part := part % 100;
      END IF;
      IF part > 0 THEN
        result := result || ' ' || part;
      END IF;
      IF pass = 1 THEN
        result := result || ' kuti';
      END IF;
    END IF;
  END LOOP;
  RETURN substr(result, 2);
END
$$;
"""


def median_and_best(times):
    return statistics.median(times), min(times)


def show(name, times, against=None):
    median, best = median_and_best(times)
    line = f"  {name:<34} {median * 1000:9.1f} ms  (fastest {best * 1000:.1f} ms)"
    if against is not None:
        line += f"  {median / against:6.2f} x kuti_spell's time"
    print(line)
    return median


# ---- PostgreSQL, run inside with-server ----


def psql(sql):
    done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-c", sql],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"psql failed: {done.stderr}")
    return done.stdout.strip()


def timed_psql(sql, runs):
    """Server-side times of `sql`, from psql's \\timing, one session."""
    script = "SET max_parallel_workers_per_gather = 0;\n\\timing on\n" + f"{sql};\n" * (runs + 1)
    done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At"], input=script,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"psql failed: {done.stderr}")
    times = [float(line.split()[1]) / 1000 for line in done.stdout.splitlines() if line.startswith("Time: ")]
    return times[1:]  # the first run warms the cache


def postgresql_figures(rows, runs):
    psql("CREATE EXTENSION kuti")
    psql(PLPGSQL_COMMON)
    psql(PLPGSQL_COMPACT)
    psql(f"SELECT setseed(0.61734902); CREATE TABLE numbers AS SELECT floor(power(10, 1 + random() * 14))::bigint "
         f"AS x FROM generate_series(1, {rows})")
    psql("VACUUM ANALYZE numbers")
    for function in ("spell_by_hand", "spell_compact"):
        differ = psql(f"SELECT count(*) FROM numbers WHERE kuti_spell(x) IS DISTINCT FROM {function}(x)")
        if differ != "0":
            sys.exit(f"{function} differs from kuti_spell on {differ} rows")
    version = psql("SHOW server_version")
    print(f"PostgreSQL {version}: SELECT sum(length(f(x))) FROM numbers, {rows} rows of 1 to 15 digits, "
          f"no parallel workers, {runs} runs each")
    kuti = show("kuti_spell(x)", timed_psql("SELECT sum(length(kuti_spell(x))) FROM numbers", runs))
    slow_runs = max(1, runs // 2)
    by_hand = show("PL/pgSQL, common form", timed_psql("SELECT sum(length(spell_by_hand(x))) FROM numbers",
                                                       slow_runs), kuti)
    compact = show("PL/pgSQL, compact form", timed_psql("SELECT sum(length(spell_compact(x))) FROM numbers",
                                                        slow_runs), kuti)
    floor = show("x::text", timed_psql("SELECT sum(length(x::text)) FROM numbers", runs), kuti)
    print(f"  kuti_spell is {by_hand / kuti:.1f} times as fast as the common PL/pgSQL form, "
          f"{compact / kuti:.1f} times as fast as the compact one, and takes {kuti / floor:.2f} times "
          f"the time of x::text")


# ---- SQLite ----


def sqlite_figures(rows, runs):
    rng = random.Random(61734902)
    values = [int(10 ** (1 + rng.random() * 14)) for _ in range(rows)]
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(str(SQLITE_EXTENSION))
    db.execute("CREATE TABLE numbers (x INTEGER)")
    db.executemany("INSERT INTO numbers VALUES (?)", ((v,) for v in values))
    db.commit()

    def timed(sql):
        times = []
        for _ in range(runs + 1):
            start = time.perf_counter()
            db.execute(sql).fetchone()
            times.append(time.perf_counter() - start)
        return times[1:]

    version = db.execute("SELECT sqlite_version()").fetchone()[0]
    print(f"SQLite {version} (Python {sys.version.split()[0]}): SELECT sum(length(f(x))) FROM numbers, "
          f"{rows} rows in memory, {runs} runs each")
    kuti = show("kuti_spell(x)", timed("SELECT sum(length(kuti_spell(x))) FROM numbers"))
    show("printf('%d', x)", timed("SELECT sum(length(printf('%d', x))) FROM numbers"), kuti)
    show("CAST(x AS TEXT)", timed("SELECT sum(length(CAST(x AS TEXT))) FROM numbers"), kuti)


def can_load_extensions():
    return hasattr(sqlite3.connect(":memory:"), "enable_load_extension")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--only", choices=("postgresql", "sqlite"))
    parser.add_argument("--inside-server", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside_server:
        postgresql_figures(args.rows, args.runs)
        return
    common = ["--runs", str(args.runs), "--rows", str(args.rows)]
    if args.only != "sqlite":
        subprocess.run([str(WITH_SERVER), sys.executable, str(Path(__file__).resolve()), "--inside-server", *common],
                       check=True)
    if args.only != "postgresql":
        if not SQLITE_EXTENSION.exists():
            sys.exit(f"{SQLITE_EXTENSION} is missing: build the default preset first")
        if can_load_extensions():
            sqlite_figures(args.rows, args.runs)
        elif sys.executable != "/usr/bin/python3" and shutil.which("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3", str(Path(__file__).resolve()), "--only", "sqlite", *common])
        else:
            sys.exit("this Python's sqlite3 cannot load extensions")


if __name__ == "__main__":
    main()
