# Cross-compiles kuti for 64-bit ARM Linux (Debian: g++-aarch64-linux-gnu)
# and runs the results under qemu-aarch64 (Debian: qemu-user).
set(KUTI_CROSS_TRIPLET aarch64-linux-gnu)
set(KUTI_CROSS_PROCESSOR aarch64)
set(KUTI_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
