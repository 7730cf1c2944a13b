# Cross-compiles kuti.exe for 32-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-i686). No emulator is set: the results are built, not run.
set(KUTI_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
