# Cross-compiles kuti for 32-bit x86 Linux (Debian: g++-i686-linux-gnu) and
# runs the results under qemu-i386 (Debian: qemu-user): the 32-bit code paths
# of the 32-bit Windows program, 32-bit size_t and 64-bit arithmetic on a
# 32-bit processor, on a machine whose kernel runs no 32-bit programs.
set(KUTI_CROSS_TRIPLET i686-linux-gnu)
set(KUTI_CROSS_PROCESSOR i686)
set(KUTI_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
