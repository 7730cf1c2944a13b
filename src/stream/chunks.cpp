// The two passes over a chunk.
#include "chunks.hpp"

#include <algorithm>
#include <optional>

#include "units.hpp"

namespace kuti {

chunk_value chunk_value_of(std::int64_t value)
{
    // Negative values are spelt as zero is, with nothing.
    if (value <= 0)
        return {};
    if (value < detail::fragments_cover * std::int64_t{unit_table.divisor[kuti_row]})
        return {decimal_of(static_cast<std::uint64_t>(value)), 0};
    return {{long_value}, value};
}

namespace {

// What reading a stretch of a chunk's text found: how many numbers, what
// ended the reading, and whether that came after the stretch's last byte.
struct reading {
    std::size_t count;
    input_buffer::found ending;
    bool read_to_end;
};

// Reads one number of `in` the general way into `values`, after the `count`
// there already; nothing where the stretch has no further number.
std::optional<reading> read_generally(input_buffer& in, chunk_value* values, std::size_t& count)
{
    std::int64_t value = 0;
    const input_buffer::found found = in.next_number(value);
    if (found != input_buffer::found::number)
        return reading{count, found, in.unread().empty()};
    values[count++] = chunk_value_of(value);
    return std::nullopt;
}

// Reads the numbers of `in` on into `values`, after the `count` there
// already, as the one-thread loop would read them: the usual numbers with the
// place in the text in a register (see the one-thread loop), the others the
// general way.
reading read_on(input_buffer& in, chunk_value* values, std::size_t count)
{
    for (;;) {
        if (const char* const last_place = in.last_usual_place()) {
            const char* at = in.unread().data();
            while (at <= last_place) {
                const char* const after = detail::read_usual_number(at, values[count].decimal);
                if (after == nullptr)
                    break;
                at = after;
                ++count;
            }
            in.skip_to(at);
        }
        if (const std::optional<reading> ended = read_generally(in, values, count))
            return *ended;
    }
}

// Below this, a chunk's text is read in one stretch.
constexpr std::size_t split_from = 4096;

// Where the second half of `text` starts: at the first white space from the
// middle on, or at the end where there is none.
std::size_t second_half(std::span<const char> text)
{
    if (text.size() < split_from)
        return text.size();
    const auto middle = text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2);
    return static_cast<std::size_t>(std::find_if(middle, text.end(), detail::is_space) -
                                    text.begin());
}

// One half of a chunk's text as read_numbers reads it: its reader, its region
// of the values and their count, and what ended its reading, once known.
struct half {
    input_buffer in;
    chunk_value* values;
    std::size_t count = 0;
    std::optional<reading> ended;

    // Reads the half on to its end, unless it has ended already.
    reading finish() { return ended ? *ended : read_on(in, values, count); }
};

// Reads the usual numbers of both halves of a chunk at once, from their
// starts, for as long as both have them.
void read_both_halves(half& first, half& second)
{
    // The usual numbers need bytes before them: a stretch starts with a
    // number or two the general way. Where it ends there, that ending is
    // kept, and the rest goes one stretch at a time.
    const auto start = [](half& h) {
        while (!h.ended && h.in.last_usual_place() == nullptr)
            h.ended = read_generally(h.in, h.values, h.count);
        return !h.ended;
    };
    if (!start(first) || !start(second))
        return;
    const char* const first_last = first.in.last_usual_place();
    const char* const second_last = second.in.last_usual_place();
    const char* first_at = first.in.unread().data();
    const char* second_at = second.in.unread().data();
    while (first_at <= first_last && second_at <= second_last) {
        const char* const first_after =
            detail::read_usual_number(first_at, first.values[first.count].decimal);
        const char* const second_after =
            detail::read_usual_number(second_at, second.values[second.count].decimal);
        if (first_after != nullptr) {
            first_at = first_after;
            ++first.count;
        }
        if (second_after != nullptr) {
            second_at = second_after;
            ++second.count;
        }
        if (first_after == nullptr || second_after == nullptr)
            break;
    }
    first.in.skip_to(first_at);
    second.in.skip_to(second_at);
}

// The token where `in`, a stretch of a chunk that starts at `start` in the
// input, found no number. The chunk ends at white space or at the end of the
// input, so the token ends within it.
bad_token token_at(input_buffer& in, std::uint64_t start)
{
    bad_token token = in.token(false);
    token.offset += start;
    return token;
}

}  // namespace

// First pass: the chunk's numbers into its values, as the one-thread loop
// would read them, up to the end of the chunk or a token that is no number.
//
// Read one after another, each number's start waits on the end of the one
// before, found by loads and arithmetic with little else to do meanwhile. So
// a large chunk is read as two halves at once, cut at white space, the
// numbers of each half into a region of the values of its own: two chains of
// reads that do not wait for each other. The second half is taken only once
// the first has ended at its last byte, as one stretch would have been.
void read_numbers(chunk_job& job)
{
    const std::span<const char> text(job.input.get(), job.text_size);
    chunk_value* const values = job.values.get();
    const std::size_t split = second_half(text);
    // At most one number for every two bytes of the first half, and one more.
    half first{input_buffer(text.first(split)), values, 0, std::nullopt};
    half second{input_buffer(text.subspan(split)), values + split / 2 + 1, 0, std::nullopt};
    if (split != text.size())
        read_both_halves(first, second);
    const reading first_read = first.finish();
    job.first_region = first_read.count;
    job.second_region = static_cast<std::size_t>(second.values - values);
    job.count = first_read.count;
    job.ending = first_read.ending;
    job.read_to_end = first_read.read_to_end && split == text.size();
    if (first_read.ending != input_buffer::found::end_of_input || split == text.size()) {
        if (first_read.ending == input_buffer::found::not_a_number)
            job.token = token_at(first.in, job.start);
        return;
    }
    const reading second_read = second.finish();
    job.count = first_read.count + second_read.count;
    job.ending = second_read.ending;
    job.read_to_end = second_read.read_to_end;
    if (second_read.ending == input_buffer::found::not_a_number)
        job.token = token_at(second.in, job.start + split);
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
        const chunk_value& value = job.value(at);
        to = label.put_next(to);
        if (value.decimal.digits == long_value) [[unlikely]]
            to = put(spell_value(value.value, to), '\n');
        else
            to = spell_decimal_line(value.decimal, to);
    }
    job.spelt = at;
    job.label = label;
    job.output_size = static_cast<std::size_t>(to - first);
}

}  // namespace kuti
