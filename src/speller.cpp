// The reading loop: one number at a time from the input, one line for each,
// with its label, the kuti split and the units below one kuti.
#include <cstdint>
#include <memory>

#include "units.hpp"

namespace kuti {
namespace {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Hands out the numbers of the input one at a time, by the rules of the C
// library's formatted reading of a signed 64-bit decimal integer: white space
// skipped, one optional sign directly before the digits, any number of digits,
// and the first byte that is not a digit left unread for the next number.
// The input is read in large blocks and parsed in place; a number may
// straddle two blocks, and even a number of millions of digits needs no room
// beyond the block.
struct input_buffer {
    static constexpr std::size_t capacity = std::size_t{1} << 16;

    input_buffer(const read_function& reader, output_buffer& pending_output)
        : read(reader), pending(pending_output),
          storage(std::make_unique_for_overwrite<char[]>(capacity))
    {
    }

    // Stores the next number in `value`; false where none can be read.
    bool next_number(std::int64_t& value);

    int error = 0;  // why the input ended early, or 0

private:
    // True at the end of the input; otherwise at least one byte is waiting.
    bool at_end() { return next == end && !refill(); }
    bool refill();

    const read_function& read;
    output_buffer& pending;
    std::unique_ptr<char[]> storage;
    const char* next = nullptr;
    const char* end = nullptr;
    bool exhausted = false;
};

bool input_buffer::refill()
{
    if (exhausted)
        return false;
    // The read may wait for a person or a slow pipe, so the lines already
    // spelt go out first: each line shows as soon as its number is complete.
    pending.flush();
    const io_result got = read(std::span<char>(storage.get(), capacity));
    if (got.bytes == 0) {
        exhausted = true;
        error = got.error;
        return false;
    }
    next = storage.get();
    end = next + got.bytes;
    return true;
}

bool input_buffer::next_number(std::int64_t& value)
{
    while (!at_end() && is_space(*next))
        ++next;
    if (at_end())
        return false;
    const bool negative = *next == '-';
    if (*next == '-' || *next == '+')
        ++next;
    if (at_end() || !is_digit(*next))
        return false;
    // Unsigned arithmetic wraps modulo 2^64 without fault, as the digits
    // beyond the 64-bit range must.
    std::uint64_t magnitude = 0;
    do {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*next - '0');
        ++next;
    } while (!at_end() && is_digit(*next));
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

}  // namespace

line_label::line_label() : first(last_digit - 2)
{
    chars.fill(' ');
    chars[last_digit + 1] = '.';
}

void line_label::advance()
{
    std::size_t at = last_digit;
    while (chars[at] == '9')
        chars[at--] = '0';
    chars[at] = chars[at] == ' ' ? '1' : static_cast<char>(chars[at] + 1);
    if (at < first)
        first = at;
}

run_outcome spell_stream(const read_function& read, const write_function& write)
{
    output_buffer out(write);
    input_buffer in(read, out);
    const std::int64_t kuti = unit_table.divisor[kuti_row];
    line_label label;
    std::int64_t value = 0;
    while (out.error == 0 && in.next_number(value)) {
        out.start_line();
        label.advance();
        out.put(label);
        // The kuti count is spelt in the lower units, without a second kuti
        // split: 10^12 gives "1 lakh kuti". A negative value gives the label
        // alone, as its truncated remainder would be negative too.
        const std::int64_t spelt = value > 0 ? value : 0;
        const std::int64_t count = spelt / kuti;
        print_lower_units(count, out);
        out.put_if(detail::kuti_piece, count != 0);
        print_lower_units(spelt % kuti, out);
        out.put('\n');
    }
    out.flush();
    if (out.error != 0)
        return {run_outcome::ending::write_error, out.error};
    if (in.error != 0)
        return {run_outcome::ending::read_error, in.error};
    return {run_outcome::ending::finished, 0};
}

int run_on_standard_streams()
{
    const run_outcome outcome = spell_stream(read_standard_input, write_standard_output);
    switch (outcome.end) {
    case run_outcome::ending::finished:
        return 0;
    case run_outcome::ending::read_error:
        report_error("read error", outcome.error);
        return 1;
    case run_outcome::ending::write_error:
        report_error("write error", outcome.error);
        return 1;
    }
    return 1;
}

}  // namespace kuti
