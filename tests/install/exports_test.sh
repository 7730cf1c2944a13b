#!/bin/sh
# Checks what the shared library exports, as `nm -D --defined-only` lists it:
# the functions of kuti.h and kuti.hpp, each in the version node of the
# release that added it (KUTI_1: kuti_spell, kuti::spell, the span form of
# kuti::spell_to and kuti::spell_stream; KUTI_1.2: kuti_spell_stream,
# kuti_version, the range form of kuti::spell_to and kuti::version;
# KUTI_1.3: kuti_spell_stream_report and kuti::spell_stream_report; KUTI_1.4:
# the calls for pieces, kuti_survey_piece, kuti_after_piece, kuti_spell_piece
# and their kuti:: twins), and nothing else; and that its SONAME is libkuti.so.MAJOR. Exits 77 (skipped) when nm, c++filt or readelf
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
# The function name, with the type of its first parameter where two
# functions share the name, and the version after "@@".
sed -e 's/\[abi:[^]]*\]//' -e 's/^kuti::spell_to(\([a-z]*\**\)[,)].*@@/kuti::spell_to \1@@/' -e 's/(.*)@@/@@/' \
    -e 's/@@/ /' "$work/exports" | sort > "$work/names"
sort > "$work/expected" <<'NAMES'
KUTI_1
KUTI_1.2
KUTI_1.3
KUTI_1.4
kuti::after_piece KUTI_1.4
kuti::spell KUTI_1
kuti::spell_piece KUTI_1.4
kuti::spell_stream KUTI_1
kuti::spell_stream_report KUTI_1.3
kuti::spell_to long KUTI_1
kuti::spell_to char* KUTI_1.2
kuti::survey_piece KUTI_1.4
kuti::version KUTI_1.2
kuti_after_piece KUTI_1.4
kuti_spell KUTI_1
kuti_spell_piece KUTI_1.4
kuti_spell_stream KUTI_1.2
kuti_spell_stream_report KUTI_1.3
kuti_survey_piece KUTI_1.4
kuti_version KUTI_1.2
NAMES
cmp -s "$work/expected" "$work/names" || {
    diff -u "$work/expected" "$work/names" || true
    fail "$library exports other symbols than the functions of kuti.h and kuti.hpp, or in other nodes"
}

readelf -d "$library" | grep -F "(SONAME)" > "$work/soname" || fail "$library has no SONAME"
grep -Fq "[$soname]" "$work/soname" || fail "the SONAME is not $soname: $(cat "$work/soname")"
echo "ok: $library exports $(wc -l < "$work/names") symbols; SONAME $soname"
