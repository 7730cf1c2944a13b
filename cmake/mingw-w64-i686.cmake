# Cross-compiles kuti.exe for 32-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-i686). No emulator is set: this machine runs no 32-bit code,
# so the tests run in a virtual machine instead (see windows32-vm/tests.cmake).
set(KUTI_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(KUTI_WINDOWS32_VM ${CMAKE_CURRENT_LIST_DIR}/windows32-vm)
