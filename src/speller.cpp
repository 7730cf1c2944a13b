// The reading loop: one number at a time from the input, one line for each,
// with its label, the kuti split and the units below one kuti.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// Eight input bytes as one word, the first byte lowest, on any host.
std::uint64_t load_eight(const char* bytes)
{
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (std::size_t i = 8; i-- > 0;)
            word = word << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return word;
}

constexpr std::uint64_t each_byte(std::uint64_t byte)
{
    return byte * 0x0101010101010101;
}

// How many of the eight bytes of `word`, from the first, are decimal digits.
// Each byte is tested in its high bit, all eight at once: the low seven bits
// plus 0x80 - '0' carry into the high bit when they are at least '0', plus
// 0x80 - ':' when they are beyond '9', and no sum spills into the next byte.
unsigned leading_digits(std::uint64_t word)
{
    const std::uint64_t high_bits = each_byte(0x80);
    const std::uint64_t low_bits = word & ~high_bits;
    const std::uint64_t from_zero = low_bits + each_byte(0x80 - '0');
    const std::uint64_t beyond_nine = low_bits + each_byte(0x80 - ':');
    const std::uint64_t not_digit = (~from_zero | beyond_nine | word) & high_bits;
    // The flags moved to bits 0, 8, ... 56, and bit 63 standing for a ninth
    // byte that is never a digit: the count of trailing zeros is then 8k - 1
    // or 63 for k digits, and never asks for a test of zero.
    return (static_cast<unsigned>(std::countr_zero(not_digit >> 7 | std::uint64_t{1} << 63)) + 1) / 8;
}

// The value of the first `count` bytes of `word`, 0 to 8 decimal digits.
// The digits are shifted up to the top of the word, which drops the bytes
// after them and brings in zeros as leading digits (the shift is made in two
// halves, since one of 64 bits, for no digits, is undefined); then
// neighbouring digits are combined in pairs, pairs in fours and fours in
// eights, each step one multiplication on the whole word.
std::uint64_t value_of_digits(std::uint64_t word, unsigned count)
{
    const unsigned half_shift = 4 * (8 - count);
    std::uint64_t digits = (word - each_byte('0')) << half_shift << half_shift;
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;    // 0 to 99 in 16 bits
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;  // 0 to 9999 in 32 bits
    return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;           // 0 to 99999999
}

constexpr std::array<std::uint64_t, 9> power_of_ten = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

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
    // beyond the 64-bit range must; taking eight digits at once wraps to the
    // same value as taking them one at a time.
    std::uint64_t magnitude = 0;
    bool more = true;  // the digits may go on
    // Sixteen bytes at once where the block holds them: any number of up to
    // fifteen digits in one step, with no branch on how many digits it has,
    // which no predictor can guess.
    if (end - next >= 16) {
        const std::uint64_t first = load_eight(next);
        const std::uint64_t second = load_eight(next + 8);
        const unsigned first_count = leading_digits(first);
        const unsigned second_count = leading_digits(second) & (0 - unsigned{first_count == 8});
        magnitude = value_of_digits(first, first_count) * power_of_ten[second_count] +
                    value_of_digits(second, second_count);
        next += first_count + second_count;
        more = second_count == 8;
    }
    // Longer numbers go on eight digits at a time.
    while (more && end - next >= 8) {
        const std::uint64_t word = load_eight(next);
        const unsigned count = leading_digits(word);
        magnitude = magnitude * power_of_ten[count] + value_of_digits(word, count);
        next += count;
        more = count == 8;
    }
    // Near the end of the block, one at a time, on into the next block.
    while (more && !at_end() && is_digit(*next)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*next - '0');
        ++next;
    }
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
        char* line = out.line_start();
        label.advance();
        line = put(line, label);
        // The kuti count is spelt in the lower units, without a second kuti
        // split: 10^12 gives "1 lakh kuti". A negative value gives the label
        // alone, as its truncated remainder would be negative too.
        const std::int64_t spelt = value > 0 ? value : 0;
        const std::int64_t count = spelt / kuti;
        line = print_lower_units(count, line);
        line = put_if(line, detail::kuti_piece, count != 0);
        line = print_lower_units(spelt % kuti, line);
        line = put(line, '\n');
        out.line_end(line);
    }
    out.flush();
    if (out.error != 0)
        return {run_outcome::ending::write_error, out.error};
    if (in.error != 0)
        return {run_outcome::ending::read_error, in.error};
    return {run_outcome::ending::finished, 0};
}

namespace {

// "kuti: <what>: <reason>" on standard error.
void report_error(std::string_view what, int error)
{
    std::string line = "kuti: ";
    line += what;
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    write_standard_error(line);
}

}  // namespace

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
