#!/bin/sh
# The preset "program", the README's lighter first build: it configures with
# GoogleTest out of reach, and its build makes the program and the library
# (static and shared) and nothing of the tests, the fuzz target or the
# benchmark, and registers no test. Configured only: the default build
# compiles the same sources with the same flags.
#
# usage: program_preset_test.sh CMAKE SOURCE_DIR WORK_DIR
set -eu
cmake=$1
source_dir=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"

rm -rf "$work"
mkdir -p "$work"
(cd "$source_dir" && "$cmake" --preset program -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON) \
    > "$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    fail "the preset program did not configure without GoogleTest"
}
echo "ok: the preset program configures without GoogleTest"
# Every target of the build, as its Ninja (the preset's generator) lists them.
ninja=$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$work/build/CMakeCache.txt")
"$ninja" -C "$work/build" -t targets all > "$work/targets" 2>&1 || {
    cat "$work/targets"
    fail "the build of the preset program lists no targets"
}
for target in kuti kuti_library kuti_shared; do
    grep -Eq "(^|/)$target: " "$work/targets" || fail "the preset program does not build $target"
done
for target in kuti_unit_tests kuti_api_tests kuti_process_tests kuti_fuzz kuti_library_bench; do
    ! grep -Eq "(^|/)$target: " "$work/targets" || fail "the preset program builds $target"
done
[ ! -f "$work/build/CTestTestfile.cmake" ] || ! grep -q "add_test\|subdirs" "$work/build/CTestTestfile.cmake" ||
    fail "the preset program registers tests"
echo "ok: it builds the program and the library, and no test, fuzz target or benchmark"
