#!/bin/sh
# Builds a user's CMake project that takes kuti in from this source tree, as
# doc/library.md shows, in one of two ways:
#
#   add_subdirectory   the page's add_subdirectory.cmake as the project's
#                      CMakeLists.txt, with the tree as its kuti/;
#   fetchcontent       the page's fetchcontent.cmake, with
#                      FETCHCONTENT_SOURCE_DIR_KUTI naming the tree, so that
#                      nothing is downloaded.
#
# GoogleTest is hidden from CMake (CMAKE_DISABLE_FIND_PACKAGE_GTest), so the
# configure fails if kuti looks for it. Checks that kuti's tests, fuzz target
# and benchmark are off and are no targets, then builds the page's
# spell.cpp against kuti::kuti and runs it.
#
# usage: subproject_test.sh MODE CMAKE SOURCE_DIR WORK_DIR PAGE
# The environment gives CXX and CMAKE_GENERATOR.
set -eu
mode=$1
cmake=$2
source_dir=$3
work=$4
page=$5
here=$(cd "$(dirname "$0")" && pwd)
project=$work/project

. "$here/common.sh"

rm -rf "$work"
mkdir -p "$work/page" "$project"
page_blocks "$page" "$work/page"
for file in add_subdirectory.cmake fetchcontent.cmake spell.cpp; do
    [ -s "$work/page/$file" ] || fail "$page has no block marked file: $file"
done
cp "$work/page/spell.cpp" "$project/spell.cpp"
case $mode in
    add_subdirectory)
        cp "$work/page/add_subdirectory.cmake" "$project/CMakeLists.txt"
        ln -s "$source_dir" "$project/kuti"
        set -- ;;
    fetchcontent)
        cp "$work/page/fetchcontent.cmake" "$project/CMakeLists.txt"
        set -- "-DFETCHCONTENT_SOURCE_DIR_KUTI=$source_dir" ;;
    *) fail "unknown mode $mode" ;;
esac

"$cmake" -S "$project" -B "$project/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE "$@" > "$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    fail "the project did not configure with kuti by $mode and GoogleTest hidden"
}
for option in KUTI_BUILD_TESTS KUTI_BUILD_FUZZ KUTI_BUILD_BENCH KUTI_INSTALL; do
    grep -qx "$option:BOOL=OFF" "$project/build/CMakeCache.txt" ||
        fail "$option is not OFF by default in a subproject: $(grep "^$option:" "$project/build/CMakeCache.txt")"
done
"$cmake" --build "$project/build" --target help > "$work/targets" 2>&1 ||
    fail "the build lists no targets: $(cat "$work/targets")"
for target in kuti_api_tests kuti_unit_tests kuti_fuzz kuti_library_bench package; do
    ! grep -Eq "(^|[ .])$target([:, ]|\$)" "$work/targets" || fail "the build has kuti's target $target"
done

"$cmake" --build "$project/build" --target spell > "$work/build.log" 2>&1 || {
    cat "$work/build.log"
    fail "spell.cpp did not build against kuti::kuti by $mode"
}
echo 38215 61734902 | "$project/build/spell" 100100 > "$work/spell.out"
printf '%s\n' "100100: 1 lakh 1 shata" \
    "largest: 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7" \
    "  1. 38 hajar 2 shata 15" "  2. 6 kuti 17 lakh 34 hajar 9 shata 2" > "$work/spell.expected"
cmp -s "$work/spell.expected" "$work/spell.out" || {
    diff -u "$work/spell.expected" "$work/spell.out" || true
    fail "the program built by $mode spelt wrongly"
}
echo "ok: kuti taken in by $mode without GoogleTest, its tests, fuzz target and benchmark; spell.cpp spells"
