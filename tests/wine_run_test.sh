#!/bin/sh
# cmake/wine-run, with a stand-in for wine's loader and wineserver: a program
# that wine fails to start (a status, and nothing printed but wine's own
# messages) is run once more, the retry said on standard error and noted in
# wine-retries.log beside the prefix; a program that started and failed, or
# printed anything, is run once, its output and status passed on as they are.
#
# usage: wine_run_test.sh WINE_RUN WORK_DIR
set -eu
wine_run=$1
work=$2
rm -rf "$work"
mkdir -p "$work/wine" "$work/build"
prefix=$work/build/wine-prefix
log=$work/build/wine-retries.log

# The loader stand-in runs "$@" as a shell command of the case, counting its
# runs in $work/runs; the first run of a case may fail to start.
cat > "$work/wine/wine64" << 'LOADER'
#!/bin/sh
[ "$1" = cmd ] && exit 0
echo run >> "$KUTI_TEST_RUNS"
runs=$(wc -l < "$KUTI_TEST_RUNS")
eval "$1"
LOADER
printf '#!/bin/sh\nexit 0\n' > "$work/wine/wineserver64"
chmod +x "$work/wine/wine64" "$work/wine/wineserver64"

fail() {
    echo "wine_run_test: $*"
    exit 1
}

# check NAME COMMAND STATUS RUNS OUT ERR_PATTERN RETRIES: runs COMMAND through
# wine-run and checks its status, how many times it ran, its standard output,
# that its standard error matches ERR_PATTERN, and the retries logged.
check() {
    rm -f "$work/runs" "$log"
    : > "$work/runs"
    status=0
    KUTI_WINE_DIR=$work/wine KUTI_TEST_RUNS=$work/runs "$wine_run" "$prefix" "$2" \
        < /dev/null > "$work/out" 2> "$work/err" || status=$?
    [ "$status" = "$3" ] || fail "$1: status $status, not $3"
    [ "$(wc -l < "$work/runs")" = "$4" ] || fail "$1: ran $(wc -l < "$work/runs") times, not $4"
    [ "$(cat "$work/out")" = "$5" ] || fail "$1: printed '$(cat "$work/out")', not '$5'"
    [ -z "$6" ] || grep -q "$6" "$work/err" || fail "$1: standard error '$(cat "$work/err")' lacks '$6'"
    retries=0
    [ ! -f "$log" ] || retries=$(grep -c 'did not start' "$log")
    [ "$retries" = "$7" ] || fail "$1: $retries retries logged, not $7"
    echo "ok: $1"
}

check "a program that runs is run once" 'echo spelt; echo note >&2; exit 0' 0 1 spelt note 0
check "a program that fails after starting is run once" 'echo "  1. 7"; exit 1' 1 1 "  1. 7" '' 0
check "a failure with a message of its own is run once" 'echo "kuti: x: No such file" >&2; exit 1' 1 1 "" "No such file" 0
check "a program that did not start is run again" \
    '[ "$runs" -gt 1 ] && { echo spelt; exit 0; }; echo "wine: could not load kernel32.dll, status c0000135" >&2; exit 53' \
    0 2 spelt "could not load kernel32.dll" 1
check "a program whose wine lost its wineserver is run again" \
    '[ "$runs" -gt 1 ] && { echo spelt; exit 0; }; echo "wine client error:0: recvmsg: Connection reset by peer" >&2; exit 1' \
    0 2 spelt "Connection reset by peer" 1
check "a program that never starts fails with the second run's status" \
    'echo "err:module:import_dll Library X not found" >&2; exit 53' 53 2 "" "running it once more" 1
grep -q "status 53" "$log" || fail "the log does not give the status"
