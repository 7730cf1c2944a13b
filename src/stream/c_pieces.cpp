// kuti_survey_piece, kuti_after_piece and kuti_spell_piece: the calls for
// pieces of a larger input behind C structs and a C callback, with no C++
// exception let out to a C caller. What the C++ calls refuse with
// std::invalid_argument is EINVAL here (c_calls.hpp).
#include <cerrno>
#include <cstdint>
#include <limits>
#include <span>

#include "c_calls.hpp"
#include "kuti/kuti.h"
#include "kuti/kuti.hpp"

namespace {

using kuti::piece_reading;

// Readings cross between C and C++ as bare integer casts, so each C constant must equal its C++
// enumerator. A change to one side alone stops the build here.
static_assert(KUTI_BETWEEN == static_cast<int>(piece_reading::between) &&
              KUTI_SIGN == static_cast<int>(piece_reading::sign) &&
              KUTI_DIGITS == static_cast<int>(piece_reading::digits) &&
              KUTI_STOPPED == static_cast<int>(piece_reading::stopped));

// A reading from C: one outside the four is one that the C++ calls refuse.
piece_reading reading_of(int reading)
{
    return reading >= KUTI_BETWEEN && reading <= KUTI_STOPPED
               ? static_cast<piece_reading>(reading)
               : static_cast<piece_reading>(std::numeric_limits<std::uint8_t>::max());
}

kuti::piece_boundary boundary_of(const kuti_piece_boundary& c)
{
    // The fields are matched by position, so their order must follow kuti::piece_boundary. Any
    // nonzero `negative` counts as true: a 2 from C goes back out of kuti_after_piece as 1.
    return {c.offset, c.lines, reading_of(c.reading), c.negative != 0, c.magnitude, c.token_offset};
}

}  // namespace

extern "C" int kuti_survey_piece(const char* bytes, size_t size, kuti_piece_survey* survey) noexcept
{
    try {
        const kuti::piece_survey s = kuti::survey_piece(std::span<const char>(bytes, size));
        *survey = {s.size,
                   s.lead_digits,
                   s.lead_value,
                   s.numbers,
                   static_cast<int>(s.reading),
                   s.negative ? 1 : 0,
                   s.magnitude,
                   s.offset};
        return 0;
    } catch (...) {
        return kuti::c_code_of_current_exception();
    }
}

extern "C" int kuti_after_piece(const kuti_piece_boundary* before, const kuti_piece_survey* piece,
                                int last, kuti_piece_boundary* after) noexcept
{
    const kuti::piece_survey survey{piece->size,
                                    piece->lead_digits,
                                    piece->lead_value,
                                    piece->numbers,
                                    reading_of(piece->reading),
                                    piece->negative != 0,
                                    piece->magnitude,
                                    piece->offset};
    kuti::piece_boundary next;
    try {
        next = kuti::after_piece(boundary_of(*before), survey, last != 0);
    } catch (...) {
        // A refusal, or memory short for the refusal's message.
        return kuti::c_code_of_current_exception();
    }
    *after = {next.offset,           next.lines,     static_cast<int>(next.reading),
              next.negative ? 1 : 0, next.magnitude, next.token_offset};
    return 0;
}

extern "C" kuti_stream_result kuti_spell_piece(const char* bytes, size_t size,
                                               const kuti_piece_boundary* before, int last,
                                               kuti_write_callback write,
                                               void* write_context) noexcept
{
    kuti_stream_result result{KUTI_FINISHED, 0, 0};
    std::uint64_t lines = 0;
    const kuti::write_function writer = [&](std::span<const char> out) {
        return kuti::call_write_callback(write, write_context, out);
    };
    try {
        const kuti::piece_lines spelt = kuti::spell_piece(std::span<const char>(bytes, size),
                                                          boundary_of(*before), last != 0, writer);
        lines = spelt.lines;
        if (spelt.error != 0)
            result = {KUTI_WRITE_ERROR, spelt.error, 0};
    } catch (...) {
        // Refused before anything was written (EINVAL), a read error of
        // the piece; or memory ran out before a line was spelt.
        const int error = kuti::c_code_of_current_exception();
        result = {error == EINVAL ? KUTI_READ_ERROR : KUTI_WRITE_ERROR, error, 0};
    }
    result.numbers = lines;
    return result;
}
