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

# The programs are linked statically, the C library too. A dynamically
# linked one would need qemu's `-L /usr/<triplet>` to find the target's
# loader, and that loader still reads the machine's own /etc/ld.so.cache:
# for 32-bit x86 that cache lists the machine's 32-bit C library in /lib32
# (Debian: libc6-i386, which other packages bring in), a different build from
# the cross one under /usr/i686-linux-gnu, and with the two mixed the first
# thread of a test program hangs in pthread_create. Linked statically, each
# program carries the target's own C library and runs under qemu with no
# arguments and no files of the machine. (The linker warns that GoogleTest's
# getaddrinfo would need the C library's shared modules at run time: only for
# streaming results to a network address, which the tests never do.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here (the tests, the listing of the tests, and through the
# tests' launcher the program itself) run under qemu's user-mode emulator,
# started by name: no binfmt registration, nothing set on the machine.
find_program(KUTI_CROSS_QEMU_PATH ${KUTI_CROSS_QEMU} NO_CACHE)
if(NOT KUTI_CROSS_QEMU_PATH)
  message(FATAL_ERROR "${KUTI_CROSS_QEMU} not found: the tests of this build run under it "
                      "(Debian: qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KUTI_CROSS_QEMU_PATH})
