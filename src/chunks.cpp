// The two passes over a chunk.
#include "chunks.hpp"

#include <algorithm>

#include "units.hpp"

namespace kuti {

// First pass: the chunk's numbers into its values, as the one-thread loop
// would read them, up to the end of the chunk or a token that is no number.
void read_numbers(chunk_job& job)
{
    input_buffer in(std::span<const char>(job.input.get(), job.text_size));
    std::size_t count = 0;
    input_buffer::found found = input_buffer::found::number;
    while ((found = in.next_number(job.values[count])) == input_buffer::found::number)
        ++count;
    job.count = count;
    job.ending = found;
    job.read_to_end = in.unread().empty();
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
        to = label.put_next(to);
        to = spell_value(job.values[at], to);
        to = put(to, '\n');
    }
    job.spelt = at;
    job.label = label;
    job.output_size = static_cast<std::size_t>(to - first);
}

}  // namespace kuti
