# Cross-compiles kuti.exe for 64-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-x86-64) and runs the results under wine (Debian: wine64).
set(KUTI_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Programs built here (the tests, and the listing of the tests) run under
# wine, in a wine prefix of their own inside the build directory.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
