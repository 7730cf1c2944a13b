#!/bin/sh
# Installs the build into a new prefix, as `cmake --install` does for a user,
# and uses the installed library as a user would, in one of three ways:
#
#   cmake    the C++ example of doc/library.md, a CMake project that finds
#            the package with find_package(kuti) and links kuti::kuti: built
#            and run as the page shows, against the shared library, then
#            again with KUTI_USE_STATIC_LIBS=ON against the static one;
#   c        the C example of doc/library.md, built with pkg-config once
#            against the shared library and once statically, and run as it
#            shows; and the README's short C and C++ examples, built with
#            pkg-config and run as it shows;
#   python   spell_ctypes.py, beside this script, calling kuti_spell in the
#            installed libkuti.so.1 through ctypes.
#
# The example files are taken from the pages' code blocks marked
# "<!-- file: NAME -->", and the commands from those marked "<!-- run: NAME -->":
# each line "$ command" is run in turn in the example's directory, and must
# succeed and print exactly the lines shown under it, if any. Exits 77
# (skipped) when a tool it needs (the C compiler, pkg-config, python3) is not
# installed.
#
# usage: library_test.sh MODE CMAKE BUILD_DIR WORK_DIR VERSION CONFIG PAGE...
# CONFIG may be empty. The environment gives CXX and CMAKE_GENERATOR for the
# cmake mode.
set -eu
mode=$1
cmake=$2
build=$3
work=$4
version=$5
config=$6
shift 6
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

. "$here/common.sh"

not_done="the library is not tested through $mode"
case $mode in
    cmake) need readelf "$not_done" ;;
    c) need "${CC:-cc}" "$not_done"; need c++ "$not_done"; need pkg-config "$not_done"
       need readelf "$not_done" ;;
    python) need python3 "$not_done" ;;
    *) fail "unknown mode $mode" ;;
esac

rm -rf "$work"
mkdir -p "$work/pages" "$work/example"
install_build "$cmake" "$build" "$prefix" "$config" > "$work/install.log"
libdir=$prefix/$(installed_libdir "$prefix")

for page in "$@"; do
    page_blocks "$page" "$work/pages"
done

# run_session NAME: runs the commands of the pages' block "run: NAME" in
# $work/example and compares what each prints with the lines shown under it.
run_session() {
    session=$work/pages/$1.session
    [ -s "$session" ] || fail "no page has a block marked run: $1"
    rm -rf "$work/commands"
    mkdir -p "$work/commands"
    awk -v dir="$work/commands" '
    /^\$ / { count++; print substr($0, 3) > (dir "/" count ".sh"); printf "" > (dir "/" count ".expected"); next }
    count { print > (dir "/" count ".expected") }
    ' "$session"
    n=1
    while [ -f "$work/commands/$n.sh" ]; do
        command=$(cat "$work/commands/$n.sh")
        (cd "$work/example" && sh "$work/commands/$n.sh") > "$work/commands/$n.actual" 2>&1 || {
            cat "$work/commands/$n.actual"
            fail "\$ $command ended with status $?"
        }
        if [ -s "$work/commands/$n.expected" ]; then
            cmp -s "$work/commands/$n.expected" "$work/commands/$n.actual" || {
                diff -u "$work/commands/$n.expected" "$work/commands/$n.actual" || true
                fail "\$ $command printed other lines than the page shows"
            }
        fi
        echo "ok: \$ $command"
        n=$((n + 1))
    done
}

# example FILE...: copies the pages' files into the example's directory.
example() {
    for file in "$@"; do
        [ -s "$work/pages/$file" ] || fail "no page has a block marked file: $file"
        cp "$work/pages/$file" "$work/example/$file"
    done
}

# needs PROGRAM LIBRARY: whether PROGRAM names LIBRARY among its NEEDED ones.
needs() {
    readelf -d "$1" | grep -F "(NEEDED)" | grep -Fq "[$2]"
}

soname=libkuti.so.${version%%.*}
case $mode in
cmake)
    example CMakeLists.txt spell.cpp
    CMAKE_PREFIX_PATH=$prefix
    export CMAKE_PREFIX_PATH
    run_session cpp
    needs "$work/example/build/spell" "$soname" ||
        fail "the program built with kuti::kuti does not use $soname"

    # The static library, chosen before find_package.
    (cd "$work/example" &&
        "$cmake" -S . -B build-static -DKUTI_USE_STATIC_LIBS=ON &&
        "$cmake" --build build-static) > "$work/static-build.log" 2>&1 || {
        cat "$work/static-build.log"
        fail "the example did not build with KUTI_USE_STATIC_LIBS=ON"
    }
    ! needs "$work/example/build-static/spell" "$soname" ||
        fail "with KUTI_USE_STATIC_LIBS=ON the program still uses $soname"
    printf '7\n' | "$work/example/build-static/spell" 38215 > "$work/static.out"
    printf '%s\n' "38215: 38 hajar 2 shata 15" \
        "largest: 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7" \
        "  1. 7" > "$work/static.expected"
    cmp -s "$work/static.expected" "$work/static.out" || {
        diff -u "$work/static.expected" "$work/static.out" || true
        fail "the statically linked example spelt wrongly"
    }
    echo "ok: built with KUTI_USE_STATIC_LIBS=ON, it spells without $soname"
    ;;
c)
    example spell.c
    PKG_CONFIG_PATH=$libdir/pkgconfig
    LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    export PKG_CONFIG_PATH LD_LIBRARY_PATH
    [ "$(pkg-config --modversion kuti)" = "$version" ] ||
        fail "pkg-config gives kuti version $(pkg-config --modversion kuti), not $version"
    # The manual page kuti(3) shows the same program.
    awk '/^\.SH / { in_examples = ($0 == ".SH EXAMPLES"); next }
         in_examples && /^\.EX/ { in_block = 1; next }
         in_block && /^\.EE/ { exit }
         in_block { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print }' \
        "$prefix/share/man/man3/kuti.3" > "$work/manual-example.c"
    cmp -s "$work/example/spell.c" "$work/manual-example.c" || {
        diff -u "$work/example/spell.c" "$work/manual-example.c" || true
        fail "the example of kuti(3) is not doc/library.md's spell.c"
    }
    run_session c
    needs "$work/example/spell" "$soname" || fail "spell, linked with pkg-config --libs, does not use $soname"
    ! needs "$work/example/spell-static" "$soname" || fail "spell-static uses $soname"
    # A static program needs no library at all, not even the C library's.
    if readelf -d "$work/example/spell-static" | grep -Fq "(NEEDED)"; then
        fail "spell-static needs shared libraries: $(readelf -d "$work/example/spell-static" | grep -F "(NEEDED)")"
    fi
    echo "ok: spell-static needs no shared library"
    # The README's examples.
    example hello.c hello.cpp
    run_session hello-c
    run_session hello-cpp
    ;;
python)
    python3 "$here/spell_ctypes.py" "$libdir/$soname" 61734902 1000000000000 0 -7 > "$work/python.out" || {
        cat "$work/python.out"
        fail "spell_ctypes.py failed"
    }
    printf '%s\n' "61734902: 6 kuti 17 lakh 34 hajar 9 shata 2" "1000000000000: 1 lakh kuti" \
        "0: " "-7: " > "$work/python.expected"
    cmp -s "$work/python.expected" "$work/python.out" || {
        diff -u "$work/python.expected" "$work/python.out" || true
        fail "kuti_spell through ctypes spelt wrongly"
    }
    cat "$work/python.out"
    ;;
esac
