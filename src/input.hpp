// The input side of the stream engine: hands out the numbers of the input one
// at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "kuti/kuti.hpp"

namespace kuti {
namespace detail {

// Space, tab, line feed, vertical tab, form feed and carriage return.
inline bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Eight input bytes as one word, the first byte lowest, on any host.
inline std::uint64_t load_eight(const char* bytes)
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
inline unsigned leading_digits(std::uint64_t word)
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
inline std::uint64_t value_of_digits(std::uint64_t word, unsigned count)
{
    const unsigned half_shift = 4 * (8 - count);
    std::uint64_t digits = (word - each_byte('0')) << half_shift << half_shift;
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FF;    // 0 to 99 in 16 bits
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFF;  // 0 to 9999 in 32 bits
    return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFF;           // 0 to 99999999
}

inline constexpr std::array<std::uint64_t, 9> power_of_ten = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

}  // namespace detail

// Hands out the numbers of the input one at a time, by the rules of the C
// library's formatted reading of a signed 64-bit decimal integer: white space
// skipped, one optional sign directly before the digits, any number of digits,
// and the first byte that is not a digit left unread for the next number.
// The input is read in large blocks and parsed in place; a number may
// straddle two blocks, and even a number of millions of digits needs no room
// beyond the block.
struct input_buffer {
    static constexpr std::size_t capacity = std::size_t{1} << 16;

    // Reads with `reader`, a copy of its own, into a block of its own.
    explicit input_buffer(read_function reader);

    // Reads with `reader` into the caller's `block`.
    input_buffer(read_function reader, std::span<char> block);

    // Reads nothing: the numbers of `text` alone, which ends the input.
    explicit input_buffer(std::span<const char> text);

    // What next_number found: a number, stored in `value`; the end of the
    // input, with nothing but white space before it; or a place where no
    // number can be read (a sign alone counts as one).
    enum class found { number, end_of_input, not_a_number };
    found next_number(std::int64_t& value);

    // The bytes read but not yet parsed.
    std::span<const char> unread() const { return {next, end}; }

    int error = 0;  // why the input ended early, or 0

private:
    // True at the end of the input; otherwise at least one byte is waiting.
    bool at_end() { return next == end && !refill(); }
    bool refill();

    read_function read;  // none: the text in memory is all
    std::unique_ptr<char[]> storage;
    std::span<char> block;
    const char* next = nullptr;
    const char* end = nullptr;
    bool exhausted = false;
};

// Inline, with the parsing helpers above: called once a number, it is the
// hottest code of the program.
inline input_buffer::found input_buffer::next_number(std::int64_t& value)
{
    while (!at_end() && detail::is_space(*next))
        ++next;
    if (at_end())
        return found::end_of_input;
    const bool negative = *next == '-';
    if (*next == '-' || *next == '+')
        ++next;
    if (at_end() || !detail::is_digit(*next))
        return found::not_a_number;
    // Unsigned arithmetic wraps modulo 2^64 without fault, as the digits
    // beyond the 64-bit range must; taking eight digits at once wraps to the
    // same value as taking them one at a time.
    std::uint64_t magnitude = 0;
    bool more = true;  // the digits may go on
    // Sixteen bytes at once where the block holds them: any number of up to
    // fifteen digits in one step, with no branch on how many digits it has,
    // which no predictor can guess.
    if (end - next >= 16) {
        const std::uint64_t first = detail::load_eight(next);
        const std::uint64_t second = detail::load_eight(next + 8);
        const unsigned first_count = detail::leading_digits(first);
        const unsigned second_count = detail::leading_digits(second) & (0 - unsigned{first_count == 8});
        magnitude = detail::value_of_digits(first, first_count) * detail::power_of_ten[second_count] +
                    detail::value_of_digits(second, second_count);
        next += first_count + second_count;
        more = second_count == 8;
    }
    // Longer numbers go on eight digits at a time.
    while (more && end - next >= 8) {
        const std::uint64_t word = detail::load_eight(next);
        const unsigned count = detail::leading_digits(word);
        magnitude = magnitude * detail::power_of_ten[count] + detail::value_of_digits(word, count);
        next += count;
        more = count == 8;
    }
    // Near the end of the block, one at a time, on into the next block.
    while (more && !at_end() && detail::is_digit(*next)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*next - '0');
        ++next;
    }
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return found::number;
}

}  // namespace kuti
