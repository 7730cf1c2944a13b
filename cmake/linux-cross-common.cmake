# What the three Linux cross toolchains share. Before including this file a
# toolchain names the target with
#   KUTI_CROSS_TRIPLET    Debian's triplet: the compilers are <triplet>-gcc and
#                         <triplet>-g++ (Debian: g++-<triplet with - for _>),
#                         the target's libraries live under /usr/<triplet>;
#   KUTI_CROSS_PROCESSOR  CMAKE_SYSTEM_PROCESSOR;
#   KUTI_CROSS_QEMU       the qemu user-mode emulator that runs its programs
#                         (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KUTI_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${KUTI_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KUTI_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KUTI_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here (the tests, the listing of the tests, and through the
# tests' launcher the program itself) run under qemu's user-mode emulator,
# started by name: no binfmt registration, nothing set on the machine.
# `-L /usr/<triplet>` lets qemu find the target's dynamic loader and C
# library there, where Debian's cross compilers put them. The programs are
# linked as on the target, dynamically against the C library, rather than
# statically: so the cross build runs the very program a native build of
# that processor would make, and the test programs' shared C++ run-time comes
# from the same place.
find_program(KUTI_CROSS_QEMU_PATH ${KUTI_CROSS_QEMU} NO_CACHE)
if(NOT KUTI_CROSS_QEMU_PATH)
  message(FATAL_ERROR "${KUTI_CROSS_QEMU} not found: the tests of this build run under it "
                      "(Debian: qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KUTI_CROSS_QEMU_PATH} -L /usr/${KUTI_CROSS_TRIPLET})
