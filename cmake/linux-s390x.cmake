# Cross-compiles kuti for big-endian 64-bit IBM Z Linux (Debian:
# g++-s390x-linux-gnu) and runs the results under qemu-s390x (Debian:
# qemu-user): the reader's big-endian load of eight input bytes.
set(KUTI_CROSS_TRIPLET s390x-linux-gnu)
set(KUTI_CROSS_PROCESSOR s390x)
set(KUTI_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
