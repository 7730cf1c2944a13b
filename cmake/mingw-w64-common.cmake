# What both mingw-w64 toolchains share; KUTI_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KUTI_MINGW_TRIPLET})

# The posix thread model: GoogleTest builds and runs with it as it does on
# Linux.
set(CMAKE_C_COMPILER ${KUTI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KUTI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KUTI_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KUTI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC run-time, the C++ library and winpthread linked in, so that
# kuti.exe needs nothing beyond the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
