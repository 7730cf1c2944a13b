#!/bin/sh
# Runs every command shown in the EXAMPLES section of a manual page and
# compares what it prints, standard output and standard error together, with
# the lines shown under it in the page.
#
# usage: run_manual_examples.sh MANUAL WORK_DIR
# Commands run one after another in WORK_DIR (so one may make a file that the
# next reads) with the PATH, locale and shell of the caller.
set -eu
manual=$1
work=$2

rm -rf "$work"
mkdir -p "$work/cases" "$work/cwd"

# Each example is a line "$ command" in an .EX/.EE block, followed by its
# output. Writes cases/N.sh and cases/N.expected; fails on a roff escape it
# does not know, rather than compare against text the reader never sees.
awk -v dir="$work/cases" '
function unescape(line,    out, rest, c) {
    out = ""
    rest = line
    while ((c = index(rest, "\\")) > 0) {
        out = out substr(rest, 1, c - 1)
        rest = substr(rest, c + 1)
        if (substr(rest, 1, 1) == "e") { out = out "\\"; rest = substr(rest, 2) }
        else if (substr(rest, 1, 1) == "-") { out = out "-"; rest = substr(rest, 2) }
        else if (substr(rest, 1, 1) == "&") { rest = substr(rest, 2) }
        else if (substr(rest, 1, 3) == "(aq") { out = out "\047"; rest = substr(rest, 4) }
        else if (substr(rest, 1, 3) == "(dq") { out = out "\""; rest = substr(rest, 4) }
        else { printf "%s:%d: unknown escape in an example: %s\n", FILENAME, FNR, line > "/dev/stderr"; failed = 1; exit 1 }
    }
    return out rest
}
/^\.SH / { in_examples = ($0 == ".SH EXAMPLES"); next }
!in_examples { next }
/^\.EX/ { in_block = 1; next }
/^\.EE/ { in_block = 0; next }
!in_block { next }
/^\$ / {
    count++
    print unescape(substr($0, 3)) > (dir "/" count ".sh")
    printf "" > (dir "/" count ".expected")
    next
}
count { print unescape($0) > (dir "/" count ".expected") }
END {
    if (failed) exit 1
    if (count == 0) { print FILENAME ": no example found under EXAMPLES" > "/dev/stderr"; exit 1 }
}
' "$manual"

status=0
n=1
while [ -f "$work/cases/$n.sh" ]; do
    (cd "$work/cwd" && sh "$work/cases/$n.sh") > "$work/cases/$n.actual" 2>&1 || true
    if cmp -s "$work/cases/$n.expected" "$work/cases/$n.actual"; then
        printf "example %s: ok: %s\n" "$n" "$(cat "$work/cases/$n.sh")"
    else
        printf "example %s: FAILED: %s\n" "$n" "$(cat "$work/cases/$n.sh")"
        diff -u "$work/cases/$n.expected" "$work/cases/$n.actual" || true
        status=1
    fi
    n=$((n + 1))
done
exit $status
