#!/bin/sh
# Makes the Debian packages with `cpack -G DEB` and checks them as dpkg sees
# them: their names and versions, their control fields, that each holds its
# files and nothing else (kuti: /usr/bin/kuti and the gzipped manual;
# libkuti1: the shared library in the multiarch directory; libkuti-dev:
# headers, static library, the .so link, CMake and pkg-config files, the
# gzipped kuti.3; each its copyright and changelog), their dependencies, the
# licence, the changelog's version and the ldconfig trigger, and that the
# packaged program runs and the packaged library spells; then has lintian,
# where it is installed, check all three. Exits 77 (skipped) when dpkg-deb or
# dpkg-shlibdeps, which cpack needs for the dependencies, is not installed.
#
# usage: package_test.sh CPACK BUILD_DIR WORK_DIR SOURCE_MANUAL VERSION [CONFIG]
set -eu
cpack=$1
build=$2
work=$3
source_manual=$4
version=$5
config=${6:-}
source_dir=$(dirname "$(dirname "$source_manual")")

. "$(dirname "$0")/common.sh"

for tool in dpkg dpkg-deb dpkg-shlibdeps; do
    need "$tool" "the Debian package is not made"
done

rm -rf "$work"
mkdir -p "$work"
if [ -n "$config" ]; then
    set -- -C "$config"
else
    set --
fi
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" "$@" > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    fail "cpack -G DEB failed"
}

architecture=$(dpkg --print-architecture)
package=$work/kuti_${version}_$architecture.deb
library_package=$work/libkuti${version%%.*}_${version}_$architecture.deb
development_package=$work/libkuti-dev_${version}_$architecture.deb
for file in "$package" "$library_package" "$development_package"; do
    [ -f "$file" ] || {
        ls "$work"
        fail "no package named $(basename "$file")"
    }
done
[ "$(ls "$work"/*.deb | wc -l)" -eq 3 ] || fail "cpack made other packages: $(ls "$work"/*.deb)"

# Contents: permissions, owner and path of everything but the directories.
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort > "$work/contents"
sort > "$work/expected-contents" <<'LINES'
-rwxr-xr-x root/root ./usr/bin/kuti
-rw-r--r-- root/root ./usr/share/man/man1/kuti.1.gz
-rw-r--r-- root/root ./usr/share/doc/kuti/copyright
-rw-r--r-- root/root ./usr/share/doc/kuti/changelog.gz
LINES
cmp -s "$work/expected-contents" "$work/contents" || {
    diff -u "$work/expected-contents" "$work/contents" || true
    fail "the package holds other files than /usr/bin/kuti, its manual, copyright and changelog"
}

field() {
    dpkg-deb -f "$package" "$1"
}
[ "$(field Package)" = kuti ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' || fail "Maintainer: $(field Maintainer)"
# Computed from the binary by dpkg-shlibdeps: the C library at least.
field Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' || fail "Depends: $(field Depends)"
# A one-line summary, then a long description of lines that fit a terminal.
field Description > "$work/description"
[ "$(wc -l < "$work/description")" -ge 2 ] || fail "the Description has no long description"
[ -n "$(head -n 1 "$work/description")" ] || fail "the Description has no summary"
awk 'length($0) > 80 { bad = 1 } END { exit bad }' "$work/description" ||
    fail "the Description has lines longer than 80 characters"

# What the package installs works: the program spells, the manual is the page.
dpkg-deb -x "$package" "$work/root"
printf '38215 61734902\n' | "$work/root/usr/bin/kuti" > "$work/example.out"
printf '  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n' > "$work/example.expected"
cmp -s "$work/example.expected" "$work/example.out" || {
    diff -u "$work/example.expected" "$work/example.out" || true
    fail "the packaged kuti spelt the example wrongly"
}
gzip -dc "$work/root/usr/share/man/man1/kuti.1.gz" | cmp -s "$source_manual" - ||
    fail "the packaged manual differs from $source_manual"
echo "ok: $(basename "$package"): $(field Depends)"

# The library's packages. Their files are under the library directory that
# the build chose, lib or lib/<multiarch>.
libdir=$(dpkg-deb -c "$development_package" | awk '$6 ~ /\/pkgconfig\/kuti\.pc$/ { print $6 }' |
    sed -e 's,^\./usr/,,' -e 's,/pkgconfig/kuti\.pc$,,')
[ -n "$libdir" ] || fail "libkuti-dev holds no pkgconfig/kuti.pc"
# Where Debian puts libraries: /usr/lib/<multiarch>.
if command -v dpkg-architecture > /dev/null 2>&1; then
    [ "$libdir" = "lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)" ] ||
        fail "the library is in /usr/$libdir, not in the multiarch directory"
fi
major=${version%%.*}

# contents PACKAGE NAME: checks the package's files against the lines on
# standard input, as "permissions owner path[ -> target]".
contents() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { line = $1 " " $2 " " $6; if ($7 == "->") line = line " -> " $8; print line }' |
        sort > "$work/$2.contents"
    sort > "$work/$2.expected-contents"
    cmp -s "$work/$2.expected-contents" "$work/$2.contents" || {
        diff -u "$work/$2.expected-contents" "$work/$2.contents" || true
        fail "$2 holds other files than expected"
    }
}
contents "$library_package" libkuti <<LINES
-rw-r--r-- root/root ./usr/$libdir/libkuti.so.$version
lrwxrwxrwx root/root ./usr/$libdir/libkuti.so.$major -> libkuti.so.$version
-rw-r--r-- root/root ./usr/share/doc/libkuti$major/copyright
-rw-r--r-- root/root ./usr/share/doc/libkuti$major/changelog.gz
LINES
config_files=$(cd "$build" && ls kuti-config.cmake kuti-config-version.cmake)
contents "$development_package" libkuti-dev <<LINES
-rw-r--r-- root/root ./usr/include/kuti/api.h
-rw-r--r-- root/root ./usr/include/kuti/kuti.h
-rw-r--r-- root/root ./usr/include/kuti/kuti.hpp
-rw-r--r-- root/root ./usr/include/kuti/version.h
-rw-r--r-- root/root ./usr/$libdir/libkuti.a
lrwxrwxrwx root/root ./usr/$libdir/libkuti.so -> libkuti.so.$major
-rw-r--r-- root/root ./usr/$libdir/pkgconfig/kuti.pc
-rw-r--r-- root/root ./usr/$libdir/cmake/kuti/kuti-config.cmake
-rw-r--r-- root/root ./usr/$libdir/cmake/kuti/kuti-config-version.cmake
-rw-r--r-- root/root ./usr/$libdir/cmake/kuti/kuti-shared-targets.cmake
-rw-r--r-- root/root ./usr/$libdir/cmake/kuti/kuti-shared-targets-$(echo "${config:-noconfig}" | tr 'A-Z' 'a-z').cmake
-rw-r--r-- root/root ./usr/$libdir/cmake/kuti/kuti-static-targets.cmake
-rw-r--r-- root/root ./usr/$libdir/cmake/kuti/kuti-static-targets-$(echo "${config:-noconfig}" | tr 'A-Z' 'a-z').cmake
-rw-r--r-- root/root ./usr/share/man/man3/kuti.3.gz
-rw-r--r-- root/root ./usr/share/doc/libkuti-dev/copyright
-rw-r--r-- root/root ./usr/share/doc/libkuti-dev/changelog.gz
LINES

lfield() {
    dpkg-deb -f "$library_package" "$1"
}
dfield() {
    dpkg-deb -f "$development_package" "$1"
}
[ "$(lfield Package)" = "libkuti$major" ] || fail "libkuti: Package: $(lfield Package)"
[ "$(dfield Package)" = libkuti-dev ] || fail "libkuti-dev: Package: $(dfield Package)"
for f in lfield dfield; do
    [ "$($f Version)" = "$version" ] || fail "$($f Package): Version: $($f Version), not $version"
    [ "$($f Architecture)" = "$architecture" ] || fail "$($f Package): Architecture: $($f Architecture)"
    $f Description > "$work/description"
    [ "$(wc -l < "$work/description")" -ge 2 ] || fail "$($f Package): the Description has no long description"
    awk 'length($0) > 80 { bad = 1 } END { exit bad }' "$work/description" ||
        fail "$($f Package): the Description has lines longer than 80 characters"
done
[ "$(lfield Section)" = libs ] || fail "libkuti: Section: $(lfield Section)"
[ "$(dfield Section)" = libdevel ] || fail "libkuti-dev: Section: $(dfield Section)"
# The shared library's from dpkg-shlibdeps: the C and the C++ libraries.
lfield Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' || fail "libkuti: Depends: $(lfield Depends)"
lfield Depends | grep -Eq '(^|, )libstdc\+\+6 \(>= [0-9.]+\)' || fail "libkuti: Depends: $(lfield Depends)"
# The headers and the link go with the shared library of the same version.
dfield Depends | grep -Eq "(^|, )libkuti$major \(= $version\)(,|\$)" || fail "libkuti-dev: Depends: $(dfield Depends)"
# libkuti1 declares its library for dpkg-shlibdeps and runs ldconfig.
dpkg-deb -e "$library_package" "$work/library-control"
grep -Fqx "libkuti $major libkuti$major (>= $version)" "$work/library-control/shlibs" ||
    fail "libkuti: shlibs: $(cat "$work/library-control/shlibs" 2>/dev/null)"
grep -Eqx 'activate-noawait +ldconfig' "$work/library-control/triggers" ||
    fail "libkuti: no ldconfig trigger: $(cat "$work/library-control/triggers" 2>/dev/null)"
for script in postinst postrm; do
    [ ! -e "$work/library-control/$script" ] || fail "libkuti: a $script beside the trigger: $(cat "$work/library-control/$script")"
done

# What the library packages install works: a C program built against the
# unpacked files, with their kuti.pc, spells through the packaged library.
dpkg-deb -x "$library_package" "$work/root"
dpkg-deb -x "$development_package" "$work/root"

# Each package's licence: Debian's machine-readable copyright file, whose
# Expat licence is the text of LICENSE; and its changelog, which starts with
# this version.
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" > "$work/licence.expected"
for name in kuti "libkuti$major" libkuti-dev; do
    copyright=$work/root/usr/share/doc/$name/copyright
    head -n 1 "$copyright" | grep -Fqx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
        fail "$name: the copyright file is not in the machine-readable format"
    grep -Eqx 'Copyright: [0-9]{4}(-[0-9]{4})? the kuti authors' "$copyright" ||
        fail "$name: the copyright file names other holders"
    grep -Fqx 'License: Expat' "$copyright" || fail "$name: the copyright file names no Expat licence"
    sed -n '/^License: Expat$/,$p' "$copyright" | sed -e 1d -e 's/^ //' -e 's/^\.$//' > "$work/licence.packaged"
    cmp -s "$work/licence.expected" "$work/licence.packaged" || {
        diff -u "$work/licence.expected" "$work/licence.packaged" || true
        fail "$name: the licence in the copyright file is not that of LICENSE"
    }
    gzip -dc "$work/root/usr/share/doc/$name/changelog.gz" | head -n 1 | grep -Eq "^kuti \($version\) " ||
        fail "$name: the changelog does not start with version $version"
done
echo "ok: each package has the licence of LICENSE and a changelog of $version"
gzip -dc "$work/root/usr/share/man/man3/kuti.3.gz" | cmp -s "$(dirname "$source_manual")/kuti.3" - ||
    fail "the packaged kuti.3 differs from $(dirname "$source_manual")/kuti.3"
# Not for a sanitizer build, whose library needs the sanitizers' run-time
# loaded first into every program that uses it.
if readelf -d "$work/root/usr/$libdir/libkuti.so.$version" 2>/dev/null | grep -Fq "[libasan"; then
    echo "the library is built with AddressSanitizer: no program is built with it"
elif command -v cc > /dev/null 2>&1 && command -v pkg-config > /dev/null 2>&1; then
    printf '%s\n' '#include <stdio.h>' '#include <kuti/kuti.h>' \
        'int main(void) { char text[KUTI_MAX_SPELLING_SIZE + 1]; kuti_spell(61734902, text, sizeof text); puts(text); return 0; }' \
        > "$work/spell.c"
    # pkg-config writes a space of a path as "\ ": the shell's own reading of
    # its words keeps a path with spaces, such as this build's, whole.
    flags=$(PKG_CONFIG_PATH="$work/root/usr/$libdir/pkgconfig" pkg-config --cflags --libs kuti)
    eval "set -- $flags"
    cc -o "$work/spell" "$work/spell.c" "$@"
    [ "$(LD_LIBRARY_PATH="$work/root/usr/$libdir" "$work/spell")" = "6 kuti 17 lakh 34 hajar 9 shata 2" ] ||
        fail "a program built with the packaged library spelt wrongly"
    echo "ok: a C program built with the packages' files spells"
fi
echo "ok: $(basename "$library_package"): $(lfield Depends)"
echo "ok: $(basename "$development_package"): $(dfield Depends)"

# Debian's own checks, errors and warnings alike.
if command -v lintian > /dev/null 2>&1; then
    lintian --fail-on error,warning \
        "$package" "$library_package" "$development_package" > "$work/lintian.log" 2>&1 || {
        cat "$work/lintian.log"
        fail "lintian finds errors or warnings in the packages"
    }
    cat "$work/lintian.log"
    echo "ok: lintian finds no error and no other warning"
else
    echo "lintian is not installed: the packages are not linted"
fi
