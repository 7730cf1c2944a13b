// kuti_spell_stream: the library's spell_stream behind C callbacks, with
// the lines that the writer took counted on the way, and no C++ exception let
// out to a C caller: a callback written in C++ that throws has failed, with
// ENOMEM for std::bad_alloc and EIO for anything else.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "kuti/kuti.h"
#include "kuti/kuti.hpp"

namespace {

// The error code of the exception being handled.
int code_of_current_exception()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

// The two callbacks with their contexts, and the lines the writer took.
struct c_callbacks {
    kuti_read_callback read;
    void* read_context;
    kuti_write_callback write;
    void* write_context;
    std::uint64_t lines;

    // The read callback as a read_function: its -1 and code become a failed
    // read, and a return it may not give (below -1, or above the size asked
    // for) a failed read with EIO.
    kuti::io_result read_into(std::span<char> buffer) const
    {
        int error = 0;
        std::ptrdiff_t got = 0;
        try {
            got = read(read_context, buffer.data(), buffer.size(), &error);
        } catch (...) {
            return {0, code_of_current_exception()};
        }
        if (got == -1)
            return {0, error != 0 ? error : EIO};
        if (got < 0 || static_cast<std::size_t>(got) > buffer.size())
            return {0, EIO};
        return {static_cast<std::size_t>(got), 0};
    }

    // The write callback as a write_function, counting the line feeds of what
    // it took: one for each line.
    int write_out(std::span<const char> bytes)
    {
        int error = 0;
        try {
            error = write(write_context, bytes.data(), bytes.size());
        } catch (...) {
            return code_of_current_exception();
        }
        if (error == 0)
            lines += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        return error;
    }
};

int ending_of(kuti::run_outcome::ending end)
{
    switch (end) {
    case kuti::run_outcome::ending::read_error:
        return KUTI_READ_ERROR;
    case kuti::run_outcome::ending::write_error:
        return KUTI_WRITE_ERROR;
    case kuti::run_outcome::ending::finished:
        break;
    }
    return KUTI_FINISHED;
}

}  // namespace

extern "C" kuti_stream_result kuti_spell_stream(kuti_read_callback read, void* read_context,
                                                kuti_write_callback write,
                                                void* write_context) noexcept
{
    c_callbacks callbacks{read, read_context, write, write_context, 0};
    kuti_stream_result result{KUTI_FINISHED, 0, 0};
    try {
        // Each lambda holds one pointer, which std::function keeps without
        // allocating.
        const kuti::read_function reader = [&callbacks](std::span<char> buffer) {
            return callbacks.read_into(buffer);
        };
        const kuti::write_function writer = [&callbacks](std::span<const char> bytes) {
            return callbacks.write_out(bytes);
        };
        const kuti::run_outcome outcome = kuti::spell_stream(reader, writer);
        result.ending = ending_of(outcome.end);
        result.error = outcome.error;
    } catch (...) {
        // Memory ran out in the library itself, after the lines spelt
        // before were written: the run ends as at a failed write.
        result.ending = KUTI_WRITE_ERROR;
        result.error = code_of_current_exception();
    }
    result.numbers = callbacks.lines;
    return result;
}
