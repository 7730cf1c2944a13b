#!/bin/sh
# Installs the build into a new prefix, as `cmake --install` does for a user,
# and checks what lands there: the program in bin/ and its manual in
# share/man/man1/, the library's files (headers, libraries, CMake package,
# kuti.pc, manual in share/man/man3/), the licence in share/doc/kuti/ and
# nothing else; then runs the
# installed program from the PATH on an example and on every example of the
# installed manual. The library itself is tested by library_test.sh.
#
# usage: install_test.sh CMAKE BUILD_DIR WORK_DIR SOURCE_MANUAL VERSION [CONFIG]
# KUTI_TEST_LAUNCHER, where set, holds the words that start the program
# (an emulator and its arguments).
set -eu
cmake=$1
build=$2
work=$3
source_manual=$4
version=$5
config=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

. "$here/common.sh"

rm -rf "$work"
mkdir -p "$work"

install_build "$cmake" "$build" "$prefix" "$config"

(cd "$prefix" && find . ! -type d | sort) > "$work/installed"
libdir=$(installed_libdir "$prefix")
version_major=${version%%.*}
sort > "$work/expected-files" <<FILES
./bin/kuti
./share/man/man1/kuti.1
./share/man/man3/kuti.3
./include/kuti/api.h
./include/kuti/kuti.h
./include/kuti/kuti.hpp
./include/kuti/version.h
./share/doc/kuti/LICENSE
./$libdir/libkuti.a
./$libdir/libkuti.so
./$libdir/libkuti.so.$version_major
./$libdir/libkuti.so.$version
./$libdir/pkgconfig/kuti.pc
./$libdir/cmake/kuti/kuti-config.cmake
./$libdir/cmake/kuti/kuti-config-version.cmake
./$libdir/cmake/kuti/kuti-shared-targets.cmake
./$libdir/cmake/kuti/kuti-shared-targets-$(echo "${config:-noconfig}" | tr 'A-Z' 'a-z').cmake
./$libdir/cmake/kuti/kuti-static-targets.cmake
./$libdir/cmake/kuti/kuti-static-targets-$(echo "${config:-noconfig}" | tr 'A-Z' 'a-z').cmake
FILES
cmp -s "$work/expected-files" "$work/installed" || {
    diff -u "$work/expected-files" "$work/installed" || true
    fail "the install holds other files than the program, the library and their manuals"
}
[ -x "$prefix/bin/kuti" ] || fail "bin/kuti is not executable"
cmp -s "$source_manual" "$prefix/share/man/man1/kuti.1" ||
    fail "the installed manual differs from $source_manual"
grep -q "^\.TH KUTI 1 .* \"kuti $version\" " "$prefix/share/man/man1/kuti.1" ||
    fail "the manual's title line does not name kuti $version"
cmp -s "$(dirname "$source_manual")/kuti.3" "$prefix/share/man/man3/kuti.3" ||
    fail "the installed library manual differs from $(dirname "$source_manual")/kuti.3"
grep -q "^\.TH KUTI 3 .* \"kuti $version\" " "$prefix/share/man/man3/kuti.3" ||
    fail "the library manual's title line does not name kuti $version"

# The installed program, found on the PATH as a user's shell would find it.
PATH=$prefix/bin:$PATH
LC_ALL=C
export PATH LC_ALL
[ "$(command -v kuti)" = "$prefix/bin/kuti" ] || fail "kuti on the PATH is $(command -v kuti)"
# A program built for another processor runs through the words in
# KUTI_TEST_LAUNCHER (the emulator of a cross build): a `kuti` found first on
# the PATH starts the installed one through them.
if [ -n "${KUTI_TEST_LAUNCHER:-}" ]; then
    mkdir -p "$work/launch"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$KUTI_TEST_LAUNCHER" "$prefix/bin/kuti" > "$work/launch/kuti"
    chmod +x "$work/launch/kuti"
    PATH=$work/launch:$PATH
fi

printf '38215 61734902\n-7 100100\n1000000000000' | kuti > "$work/example.out" 2> "$work/example.err" ||
    fail "kuti ended with status $?"
cat > "$work/example.expected" <<'LINES'
  1. 38 hajar 2 shata 15
  2. 6 kuti 17 lakh 34 hajar 9 shata 2
  3.
  4. 1 lakh 1 shata
  5. 1 lakh kuti
LINES
cmp -s "$work/example.expected" "$work/example.out" || {
    diff -u "$work/example.expected" "$work/example.out" || true
    fail "the installed kuti spelt the example wrongly"
}
[ ! -s "$work/example.err" ] || fail "kuti wrote on standard error: $(cat "$work/example.err")"

sh "$here/run_manual_examples.sh" "$prefix/share/man/man1/kuti.1" "$work/examples"
