#!/bin/sh
# Checks what the shared library exports, as `nm -D --defined-only` lists it:
# kuti_spell and the three functions of kuti.hpp (kuti::spell, spell_to,
# spell_stream), in version node KUTI_1, and nothing else; and that its
# SONAME is libkuti.so.MAJOR. Exits 77 (skipped) when nm, c++filt or readelf
# is not installed.
#
# usage: exports_test.sh LIBRARY SONAME WORK_DIR
set -eu
library=$1
soname=$2
work=$3

. "$(dirname "$0")/common.sh"

for tool in nm c++filt readelf; do
    need "$tool" "the exports are not checked"
done

rm -rf "$work"
mkdir -p "$work"

# Name and version of each defined dynamic symbol, demangled; the version
# node itself shows as an absolute symbol.
nm -D --defined-only --format=posix "$library" | awk '{ print $1 }' | c++filt > "$work/exports"
cat "$work/exports"
# The function name, before its parameters, and the version after "@@".
sed -e 's/\[abi:[^]]*\]//' -e 's/(.*)@@/@@/' -e 's/@@/ /' "$work/exports" | sort > "$work/names"
sort > "$work/expected" <<'NAMES'
KUTI_1
kuti::spell KUTI_1
kuti::spell_stream KUTI_1
kuti::spell_to KUTI_1
kuti_spell KUTI_1
NAMES
cmp -s "$work/expected" "$work/names" || {
    diff -u "$work/expected" "$work/names" || true
    fail "$library exports other symbols than kuti_spell and the functions of kuti.hpp"
}

readelf -d "$library" | grep -F "(SONAME)" > "$work/soname" || fail "$library has no SONAME"
grep -Fq "[$soname]" "$work/soname" || fail "the SONAME is not $soname: $(cat "$work/soname")"
echo "ok: $library exports $(wc -l < "$work/names") symbols; SONAME $soname"
