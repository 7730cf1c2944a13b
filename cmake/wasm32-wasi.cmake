# WebAssembly for the JavaScript package: Debian's clang 14 with its WASI
# C library (wasi-libc), libc++ (libc++-14-dev-wasm32), compiler-rt builtins
# (libclang-rt-14-dev-wasm32) and linker (lld). The preset "wasm" uses it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(KUTI_WASM ON)
