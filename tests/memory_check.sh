#!/bin/sh
# Checks that kuti's memory stays the same whatever the size of its input:
# a gigabyte of numbers, and one number of 100 million digits, each made on
# the fly and streamed through a pipe (nothing is stored), must each run in
# at most LIMIT KiB of peak resident memory on one thread, as measured by
# GNU time. On threads, memory is bounded by their number: at most
# BASE_KIB plus PER_THREAD_KIB for each thread asked for, with --threads 2
# and 16 through a pipe, which the workers spell in chunks as long as its
# bytes keep coming, and with --threads 1, 2, 16 and 64 for the same inputs,
# smaller, and the input that makes the most output for its size, as regular
# files. Prints the figures, and those of an empty input for comparison.
# Usage: memory_check.sh KUTI [LIMIT_KIB [BASE_KIB [PER_THREAD_KIB]]]
#        (default limits 2048, 2560 and 1024: 2 MiB on one thread, 2.5 MiB
#        and 1 MiB a thread on threads)
set -eu
kuti=$1
limit=${2:-2048}
base=${3:-2560}
per_thread=${4:-1024}
# threads_limit N: the bound for N threads.
threads_limit() { echo $((base + per_thread * $1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# measure NAME EXPECTED [OPTION]: runs kuti on standard input, with OPTION
# if given; EXPECTED is what a summary of its output (from `summary`) must
# be. It runs at the end of a pipeline, in a subshell of its own, so a
# failure is noted in a file.
measure() {
  name=$1
  expected=$2
  shift 2
  /usr/bin/time -f '%M %x' -o "$work/time" "$kuti" "$@" | summary >"$work/summary"
  read -r peak status <"$work/time"
  got=$(cat "$work/summary")
  verdict=ok
  if [ "$status" != 0 ]; then
    verdict="FAILED: exit status $status"
  elif [ "$got" != "$expected" ]; then
    verdict="FAILED: output $got, expected $expected"
  elif [ "$limit" != none ] && [ "$peak" -gt "$limit" ]; then
    verdict="FAILED: above $limit KiB"
  fi
  printf '%-48s peak %5s KiB  %s\n' "$name" "$peak" "$verdict"
  [ "$verdict" = ok ] || touch "$work/failed"
}

# 2^30 bytes of "123456789012345\n": 2^26 numbers, one line each.
summary() { wc -l | tr -d ' '; }
yes 123456789012345 | head -c 1073741824 |
  measure "1 GiB of input (67108864 numbers), --threads=1" 67108864 --threads=1

# "1", 99999994 zeros, "38215": 10^99999999 + 38215, which is 38215 modulo 2^64.
summary() { cat; }
{ printf 1; head -c 99999994 /dev/zero | tr '\0' 0; printf '38215\n'; } |
  measure "one number of 100000000 digits, --threads=1" "  1. 38 hajar 2 shata 15" --threads=1

# The same through the worker threads.
pipe_limit=$limit
for threads in 2 16; do
  limit=$(threads_limit $threads)
  summary() { wc -l | tr -d ' '; }
  yes 123456789012345 | head -c 1073741824 |
    measure "1 GiB of input (67108864 numbers), --threads=$threads" 67108864 --threads=$threads
  summary() { cat; }
  { printf 1; head -c 99999994 /dev/zero | tr '\0' 0; printf '38215\n'; } |
    measure "one number of 100000000 digits, --threads=$threads" "  1. 38 hajar 2 shata 15" \
      --threads=$threads
done
# The same as regular files, read by the worker threads; then the most output
# for the input: one-digit numbers, whose lines are six times their bytes.
yes 123456789012345 | head -c 134217728 >"$work/numbers"
yes 7 | head -c 33554432 >"$work/ones"
{ printf 1; head -c 99999994 /dev/zero | tr '\0' 0; printf '38215\n'; } >"$work/long"
for threads in 1 2 16 64; do
  limit=$(threads_limit $threads)
  summary() { wc -l | tr -d ' '; }
  measure "128 MiB file (8388608 numbers), --threads=$threads" 8388608 --threads=$threads <"$work/numbers"
  measure "32 MiB file of one-digit numbers, --threads=$threads" 16777216 --threads=$threads <"$work/ones"
  summary() { cat; }
  measure "file of one number, 10^8 digits, --threads=$threads" "  1. 38 hajar 2 shata 15" \
    --threads=$threads <"$work/long"
done
rm -f "$work/numbers" "$work/ones" "$work/long"
limit=$pipe_limit

limit_for_empty=$limit
limit=none
: | measure "empty input (for comparison)" ""
limit=$limit_for_empty

if [ -e "$work/failed" ]; then
  echo "memory check failed (limits $limit KiB on one thread through a pipe, $base KiB and $per_thread KiB a thread on threads)"
  exit 1
fi
echo "memory check passed (limits $limit KiB on one thread through a pipe, $base KiB and $per_thread KiB a thread on threads)"
