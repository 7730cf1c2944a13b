// kuti_spell_stream and kuti_spell_stream_report: the one-thread loop's
// spell_stream and spell_stream_report behind C callbacks, with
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
#include "c_calls.hpp"

namespace {

using kuti::code_of_current_exception;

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
        const int error = kuti::call_write_callback(write, write_context, bytes);
        if (error == 0)
            lines += kuti::lines_in(bytes);
        return error;
    }
};

int ending_of(kuti::stream_report::ending end)
{
    switch (end) {
    case kuti::stream_report::ending::read_error:
        return KUTI_READ_ERROR;
    case kuti::stream_report::ending::write_error:
        return KUTI_WRITE_ERROR;
    case kuti::stream_report::ending::not_a_number:
        return KUTI_NOT_A_NUMBER;
    case kuti::stream_report::ending::end_of_input:
        break;
    }
    return KUTI_FINISHED;
}

// Either C call: `spell` is the C++ call to make, which returns a
// stream_report.
template <class Spell>
kuti_stream_report spell_through_callbacks(kuti_read_callback read, void* read_context,
                                           kuti_write_callback write, void* write_context,
                                           Spell spell) noexcept
{
    c_callbacks callbacks{read, read_context, write, write_context, 0};
    kuti_stream_report result{KUTI_FINISHED, 0, 0, 0, 0, {}};
    try {
        // Each lambda holds one pointer, which std::function keeps without
        // allocating.
        const kuti::read_function reader = [&callbacks](std::span<char> buffer) {
            return callbacks.read_into(buffer);
        };
        const kuti::write_function writer = [&callbacks](std::span<const char> bytes) {
            return callbacks.write_out(bytes);
        };
        const kuti::stream_report report = spell(reader, writer);
        result.ending = ending_of(report.end);
        result.error = report.error;
        result.token_offset = report.token.offset;
        result.token_size = report.token.size;
        std::copy_n(report.token.first_bytes.begin(), report.token.size, result.token);
    } catch (...) {
        // Memory ran out in the library itself, after the lines spelt
        // before were written: the run ends as at a failed write.
        result.ending = KUTI_WRITE_ERROR;
        result.error = kuti::c_code_of_current_exception();
    }
    result.numbers = callbacks.lines;
    return result;
}

}  // namespace

static_assert(KUTI_TOKEN_SIZE == kuti::bad_token::most_bytes);

extern "C" kuti_stream_result kuti_spell_stream(kuti_read_callback read, void* read_context,
                                                kuti_write_callback write,
                                                void* write_context) noexcept
{
    // As spell_stream: the end of the input and a token that is not a
    // number both finish the run, and nothing after the token is read.
    const kuti_stream_report report = spell_through_callbacks(
        read, read_context, write, write_context,
        [](const kuti::read_function& reader, const kuti::write_function& writer) {
            const kuti::run_outcome outcome = kuti::spell_stream(reader, writer);
            kuti::stream_report::ending end = kuti::stream_report::ending::end_of_input;
            if (outcome.end == kuti::run_outcome::ending::read_error)
                end = kuti::stream_report::ending::read_error;
            else if (outcome.end == kuti::run_outcome::ending::write_error)
                end = kuti::stream_report::ending::write_error;
            return kuti::stream_report{end, outcome.error, {}};
        });
    return {report.ending, report.error, report.numbers};
}

extern "C" kuti_stream_report kuti_spell_stream_report(kuti_read_callback read, void* read_context,
                                                       kuti_write_callback write,
                                                       void* write_context) noexcept
{
    return spell_through_callbacks(
        read, read_context, write, write_context,
        [](const kuti::read_function& reader, const kuti::write_function& writer) {
            return kuti::spell_stream_report(reader, writer);
        });
}
