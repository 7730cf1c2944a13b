// The two passes over a chunk.
#include "chunks.hpp"

#include <algorithm>

#include "units.hpp"

namespace kuti {

chunk_value chunk_value_of(std::int64_t value)
{
    // Negative values are spelt as zero is, with nothing.
    if (value <= 0)
        return {};
    if (value < detail::pieces_cover * std::int64_t{unit_table.divisor[kuti_row]})
        return decimal_of(static_cast<std::uint64_t>(value));
    return {long_value, static_cast<std::uint64_t>(value)};
}

// First pass: the chunk's numbers into its values, as the one-thread loop
// would read them, up to the end of the chunk or a token that is no number.
// The usual numbers are taken with the place in the text in a register;
// see the one-thread loop.
void read_numbers(chunk_job& job)
{
    input_buffer in(std::span<const char>(job.input.get(), job.text_size));
    chunk_value* const values = job.values.get();
    std::size_t count = 0;
    for (;;) {
        if (const char* const last_place = in.last_usual_place()) {
            const char* at = in.unread().data();
            while (at <= last_place) {
                const char* const after = detail::read_usual_number(at, values[count]);
                if (after == nullptr)
                    break;
                at = after;
                ++count;
            }
            in.skip_to(at);
        }
        std::int64_t value = 0;
        const input_buffer::found found = in.next_number(value);
        if (found != input_buffer::found::number) {
            job.count = count;
            job.ending = found;
            job.read_to_end = in.unread().empty();
            return;
        }
        values[count++] = chunk_value_of(value);
    }
}

// Second pass: the lines of the values not yet spelt, after `job.label`,
// into the job's output, as many as surely fit.
void spell_numbers(chunk_job& job)
{
    char* const first = job.output.get();
    const char* const last_start = first + (job.output_room - output_buffer::longest_line);
    char* to = first;
    line_label label = job.label;
    std::size_t at = job.spelt;
    for (; at < job.count && to <= last_start; ++at) {
        const chunk_value& value = job.values[at];
        to = label.put_next(to);
        if (value.kuti_digits == long_value) [[unlikely]]
            to = put(spell_value(static_cast<std::int64_t>(value.rest_digits), to), '\n');
        else
            to = spell_decimal_line(value, to);
    }
    job.spelt = at;
    job.label = label;
    job.output_size = static_cast<std::size_t>(to - first);
}

}  // namespace kuti
