# Cross-compiles kuti.exe for 64-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-x86-64) and runs the results under wine (Debian: wine64).
set(KUTI_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Programs built here (the tests, and test discovery) run under wine, with a
# wine prefix of their own inside the build directory. mscoree and mshtml are
# disabled so that creating the prefix never asks to install Mono or Gecko.
set(KUTI_WINE "/usr/lib/wine/wine64" CACHE FILEPATH "wine loader for 64-bit Windows programs")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix ${KUTI_WINE})
