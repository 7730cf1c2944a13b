#!/bin/sh
# Makes the Debian package with `cpack -G DEB` and checks it as dpkg sees it:
# its name and version, its control fields, that it holds /usr/bin/kuti and
# the gzipped manual and nothing else, and that the packaged program runs.
# Exits 77 (skipped) when dpkg-deb or dpkg-shlibdeps, which cpack needs for
# the dependencies, is not installed.
#
# usage: package_test.sh CPACK BUILD_DIR WORK_DIR SOURCE_MANUAL VERSION [CONFIG]
set -eu
cpack=$1
build=$2
work=$3
source_manual=$4
version=$5
config=${6:-}

for tool in dpkg dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" > /dev/null 2>&1 || {
        echo "$tool is not installed: the Debian package is not made"
        exit 77
    }
done

fail() {
    echo "FAILED: $*"
    exit 1
}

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

package=$work/kuti_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || {
    ls "$work"
    fail "no package named $(basename "$package")"
}

# Contents: permissions, owner and path of everything but the directories.
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort > "$work/contents"
sort > "$work/expected-contents" <<'LINES'
-rwxr-xr-x root/root ./usr/bin/kuti
-rw-r--r-- root/root ./usr/share/man/man1/kuti.1.gz
LINES
cmp -s "$work/expected-contents" "$work/contents" || {
    diff -u "$work/expected-contents" "$work/contents" || true
    fail "the package holds other files than /usr/bin/kuti and its manual"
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
