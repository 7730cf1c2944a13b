// What the library's C calls share so that no C++ exception gets out to a C
// caller: a C write callback called with a throw counted as a failed write,
// and the one mapping from an exception to the error code a C call gives.
#ifndef KUTI_C_CALLS_HPP
#define KUTI_C_CALLS_HPP

#include <cerrno>
#include <span>
#include <stdexcept>

#include "kuti/kuti.h"
#include "output.hpp"

namespace kuti {

// The error code for a C caller of the exception being handled, which the
// library itself threw: EINVAL where it refused what it was given
// (std::invalid_argument), ENOMEM where memory ran out, EIO for anything
// else. Only within a catch block. A callback's own exceptions are failed
// reads or writes, as code_of_current_exception says, whatever their type.
inline int c_code_of_current_exception() noexcept
{
    try {
        throw;
    } catch (const std::invalid_argument&) {
        return EINVAL;
    } catch (...) {
        return code_of_current_exception();
    }
}

// Hands `bytes` to the C write callback: returns its code, 0 where the
// write went well, or where the callback (one written in C++) threw, the
// code of its exception by code_of_current_exception.
inline int call_write_callback(kuti_write_callback write, void* context,
                               std::span<const char> bytes) noexcept
{
    try {
        return write(context, bytes.data(), bytes.size());
    } catch (...) {
        return code_of_current_exception();
    }
}

}  // namespace kuti

#endif
