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
#            shows;
#   readme   the README's install and its short C and C++ examples, each
#            command as the README writes it: the install into /usr/local
#            with sudo and ldconfig, done into a DESTDIR, and the install
#            into ~/.local, with HOME a new directory, each followed by the
#            examples, built with pkg-config and run;
#   python   spell_ctypes.py, beside this script, calling kuti_spell in the
#            installed libkuti.so.1 through ctypes.
#
# The example files are taken from the pages' code blocks marked
# "<!-- file: NAME -->", and the commands from those marked "<!-- run: NAME -->":
# each line "$ command" is run in turn in the example's directory, in one
# shell for the blocks run together (so that what one exports the next
# sees), and must succeed and print exactly the lines shown under it, if
# any. The prefix and the examples are in a new directory of TMPDIR, outside
# the build tree: the words that pkg-config gives split at any space in its
# path, as they would for a user. Exits 77 (skipped) when a tool it needs
# (the C compiler, pkg-config, python3) is not installed.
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

. "$here/common.sh"

not_done="the library is not tested through $mode"
case $mode in
    cmake) need readelf "$not_done" ;;
    c) need "${CC:-cc}" "$not_done"; need c++ "$not_done"; need pkg-config "$not_done"
       need readelf "$not_done" ;;
    readme) need cc "$not_done"; need c++ "$not_done"; need pkg-config "$not_done" ;;
    python) need python3 "$not_done" ;;
    *) fail "unknown mode $mode" ;;
esac

rm -rf "$work"
mkdir -p "$work/pages"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kuti-library-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
example=$scratch/example
mkdir -p "$example"
prefix=$scratch/prefix
if [ "$mode" != readme ]; then
    install_build "$cmake" "$build" "$prefix" "$config" > "$work/install.log"
    libdir=$prefix/$(installed_libdir "$prefix")
fi

for page in "$@"; do
    page_blocks "$page" "$work/pages"
done

# run_session NAME...: runs the commands of the pages' blocks "run: NAME",
# one block after another, in one shell in $example, and compares what each
# prints with the lines shown under it.
run_session() {
    commands=$work/commands-$1
    rm -rf "$commands"
    mkdir -p "$commands"
    for name in "$@"; do
        session=$work/pages/$name.session
        [ -s "$session" ] || fail "no page has a block marked run: $name"
        cat "$session"
    done | awk -v dir="$commands" '
    /^\$ / { count++; print substr($0, 3) > (dir "/" count ".sh"); printf "" > (dir "/" count ".expected"); next }
    count { print > (dir "/" count ".expected") }
    '
    # The shell's script: each command with its output in N.actual, the first
    # that fails ending the script with its status in N.failed.
    n=1
    while [ -f "$commands/$n.sh" ]; do
        printf '{\n%s\n} > "$kuti_session/%s.actual" 2>&1 || { echo $? > "$kuti_session/%s.failed"; exit 1; }\n' \
            "$(cat "$commands/$n.sh")" "$n" "$n"
        n=$((n + 1))
    done > "$commands/session.sh"
    (cd "$example" && kuti_session=$commands sh "$commands/session.sh") || true
    n=1
    while [ -f "$commands/$n.sh" ]; do
        command=$(cat "$commands/$n.sh")
        if [ -f "$commands/$n.failed" ]; then
            cat "$commands/$n.actual"
            fail "\$ $command ended with status $(cat "$commands/$n.failed")"
        fi
        [ -f "$commands/$n.actual" ] || fail "\$ $command did not run"
        if [ -s "$commands/$n.expected" ]; then
            cmp -s "$commands/$n.expected" "$commands/$n.actual" || {
                diff -u "$commands/$n.expected" "$commands/$n.actual" || true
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
        cp "$work/pages/$file" "$example/$file"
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
    needs "$example/build/spell" "$soname" ||
        fail "the program built with kuti::kuti does not use $soname"

    # The static library, chosen before find_package.
    (cd "$example" &&
        "$cmake" -S . -B build-static -DKUTI_USE_STATIC_LIBS=ON &&
        "$cmake" --build build-static) > "$work/static-build.log" 2>&1 || {
        cat "$work/static-build.log"
        fail "the example did not build with KUTI_USE_STATIC_LIBS=ON"
    }
    ! needs "$example/build-static/spell" "$soname" ||
        fail "with KUTI_USE_STATIC_LIBS=ON the program still uses $soname"
    printf '7\n' | "$example/build-static/spell" 38215 > "$work/static.out"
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
    cmp -s "$example/spell.c" "$work/manual-example.c" || {
        diff -u "$example/spell.c" "$work/manual-example.c" || true
        fail "the example of kuti(3) is not doc/library.md's spell.c"
    }
    run_session c
    needs "$example/spell" "$soname" || fail "spell, linked with pkg-config --libs, does not use $soname"
    ! needs "$example/spell-static" "$soname" || fail "spell-static uses $soname"
    # A static program needs no library at all, not even the C library's.
    if readelf -d "$example/spell-static" | grep -Fq "(NEEDED)"; then
        fail "spell-static needs shared libraries: $(readelf -d "$example/spell-static" | grep -F "(NEEDED)")"
    fi
    echo "ok: spell-static needs no shared library"
    ;;
readme)
    example hello.c hello.cpp
    # The README's commands find what they run on the PATH: this build's
    # cmake, and in place of sudo and ldconfig, which a test must not run,
    # a sudo that installs into a DESTDIR instead of the machine's /usr and
    # an ldconfig that notes it ran under it. The build is the README's
    # build/.
    root=$scratch/root
    mkdir -p "$scratch/tools" "$root"
    ln -s "$build" "$example/build"
    ln -s "$cmake" "$scratch/tools/cmake"
    printf '#!/bin/sh\nDESTDIR=%s exec "$@"\n' "'$root'" > "$scratch/tools/sudo"
    printf '#!/bin/sh\n%s\n' \
        '[ -n "${DESTDIR:-}" ] || { echo "ldconfig: Permission denied (run under sudo)" >&2; exit 1; }' \
        'touch "$DESTDIR/ldconfig-ran"' > "$scratch/tools/ldconfig"
    chmod +x "$scratch/tools/sudo" "$scratch/tools/ldconfig"
    PATH=$scratch/tools:$PATH
    unset PKG_CONFIG_PATH LD_LIBRARY_PATH
    export PATH

    # Into /usr/local: the run-time paths there are the machine's own.
    run_session install-system
    system_libdir=usr/local/$(installed_libdir "$root/usr/local")
    [ -f "$root/$system_libdir/$soname" ] || fail "the README's install puts no $soname in /$system_libdir"
    [ -f "$root/ldconfig-ran" ] ||
        fail "the README's install into /usr/local runs no ldconfig: programs would not find $soname"
    pkg-config --variable pc_path pkg-config | tr ':' '\n' | grep -qx "/$system_libdir/pkgconfig" ||
        fail "pkg-config here does not look in /$system_libdir/pkgconfig: the README's system install needs more"
    cat /etc/ld.so.conf /etc/ld.so.conf.d/*.conf 2> /dev/null | grep -qx "/$system_libdir" ||
        fail "the loader here is not set to look in /$system_libdir: the README's system install needs more"
    echo "ok: pkg-config and, after ldconfig, the loader look in /$system_libdir"
    # What pkg-config and the loader would find there, found in the DESTDIR.
    PKG_CONFIG_PATH=$root/$system_libdir/pkgconfig
    LD_LIBRARY_PATH=$root/$system_libdir
    export PKG_CONFIG_PATH LD_LIBRARY_PATH
    run_session hello-c hello-cpp
    unset PKG_CONFIG_PATH LD_LIBRARY_PATH

    # Into ~/.local, with what the README exports and nothing else.
    rm -f "$example/hello" "$example/hello-c"
    HOME=$scratch/home
    mkdir -p "$HOME"
    export HOME
    run_session install-prefix hello-c hello-cpp
    # The README's `man kuti`: man finds the page beside the folder that the
    # README puts on PATH, with no MANPATH of the caller's.
    if command -v man > /dev/null 2>&1; then
        page=$(unset MANPATH; PATH="$HOME/.local/bin:$PATH" man -w kuti) ||
            fail "man kuti finds no page with ~/.local/bin on PATH"
        case $page in
            "$HOME"/.local/*) echo "ok: man kuti finds $page" ;;
            *) fail "man kuti finds $page, not the page installed into ~/.local" ;;
        esac
    fi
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
