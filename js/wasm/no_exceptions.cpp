// The two entry points a C++ throw calls, for WebAssembly built without
// exception handling, whose libc++abi has neither: a throw traps, ending the
// call that JavaScript made with a WebAssembly.RuntimeError. The calls that
// the module exports throw only std::bad_alloc, where memory cannot grow by
// the block it asked for (the piece calls, which throw std::invalid_argument
// too, are not among them).
#include <cstddef>
#include <cstdlib>

extern "C" {

[[noreturn]] void* __cxa_allocate_exception(std::size_t) noexcept
{
    std::abort();
}

[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*))
{
    std::abort();
}
}
