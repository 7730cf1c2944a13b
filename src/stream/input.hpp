// The number reader, the input side of the one-thread loop and of the
// program's engine: hands out the numbers of the input one at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kuti/kuti.hpp"
#include "units.hpp"

namespace kuti {
namespace detail {

// What the number reader needs to know of a byte: white space (space, tab,
// line feed, vertical tab, form feed and carriage return) or a sign. One load
// from this table answers for any byte, where the tests themselves take four
// or five instructions.
enum : std::uint8_t { space_byte = 1, sign_byte = 2 };

inline constexpr std::array<std::uint8_t, 256> byte_kind = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        kinds[static_cast<unsigned char>(c)] = space_byte;
    kinds['+'] = sign_byte;
    kinds['-'] = sign_byte;
    return kinds;
}();

inline unsigned kind_of(char c)
{
    return detail::byte_kind[static_cast<unsigned char>(c)];
}

inline bool is_space(char c)
{
    return (kind_of(c) & space_byte) != 0;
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

// Eight input bytes with '0' taken out of each by an exclusive or: a decimal
// digit becomes its value, 0 to 9, and any other byte 10 or more.
inline std::uint64_t load_eight_digits(const char* bytes)
{
    return load_eight(bytes) ^ each_byte('0');
}

// How many of the eight bytes of `digits` (as load_eight_digits gives them),
// from the first, are digits, 0 to 8. Adding 0x76 to a byte sets its high bit
// when it is 10 or more, unless the high bit was set already; the high bits
// of the sum and of the byte together flag every byte that is no digit. A sum
// may carry into the next byte, but only out of a byte that is no digit, and
// only the first such byte counts.
inline unsigned leading_digits(std::uint64_t digits)
{
    const std::uint64_t not_digit = ((digits + each_byte(0x76)) | digits) & each_byte(0x80);
    // The flags moved to bits 0, 8, ... 56, and bit 63 standing for a ninth
    // byte that is never a digit: the count of trailing zeros is then 8k
    // for k digits, or 63, and the word is never zero. A zero word would cost
    // a branch on whether all eight are digits, which no predictor can guess.
    return (static_cast<unsigned>(std::countr_zero(not_digit >> 7 | std::uint64_t{1} << 63)) + 1) /
           8;
}

// The most bytes of white space before a number that read_usual_number
// takes, and what it needs readable around its place: fourteen bytes before
// it, and as much white space, a sign and the sixteen bytes after them.
inline constexpr std::size_t usual_spaces_most = 16;
inline constexpr std::size_t usual_number_room_before = 14;
inline constexpr std::size_t usual_number_room = usual_spaces_most + 1 + 16;
// The most bytes that read_usual_number takes: the white space, a sign and
// fifteen digits.
inline constexpr std::size_t usual_number_most = usual_spaces_most + 1 + 15;

// The sixteen bytes before `end`, the low four bits of each, packed in place
// into one word: those of the first byte lowest, of the byte before `end`
// highest. A decimal digit's low four bits are its value: for the digits of
// a number that ends at `end`, its decimal_value, once the bytes before the
// number are masked out.
inline std::uint64_t digits_before(const char* end)
{
    std::uint64_t digits = 0;
#if defined(__SSE2__)
    // In each 16-bit lane, the second byte's four bits above the first's,
    // then the lanes' low bytes packed into eight.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    const __m128i pairs =
        _mm_and_si128(_mm_or_si128(low, _mm_srli_epi16(low, 4)), _mm_set1_epi16(0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&digits), _mm_packus_epi16(pairs, pairs));
#else
    // The same in each half: its pairs of bytes into bytes, those into pairs
    // of bytes, those into four bytes.
    const auto half = [](std::uint64_t word) {
        word &= each_byte(0x0F);
        word = (word | word >> 4) & 0x00FF00FF00FF00FF;
        word = (word | word >> 8) & 0x0000FFFF0000FFFF;
        return (word | word >> 16) & 0xFFFFFFFF;
    };
    digits = half(load_eight(end - 16)) | half(load_eight(end - 8)) << 32;
#endif
    return digits;
}

// For each count of digits, 1 to 15, the bits of digits_before that hold
// the number's own digits: the highest four for each.
inline constexpr std::array<std::uint64_t, 16> usual_number_mask = [] {
    std::array<std::uint64_t, 16> masks{};
    for (unsigned count = 1; count < masks.size(); ++count)
        masks[count] = ~std::uint64_t{0} << (64 - 4 * count);
    return masks;
}();

// How many of the sixteen bytes from `first` are digits before the first
// that is not: 0 to 16, where 16 stands for sixteen or more.
inline unsigned leading_digits_of_sixteen(const char* first)
{
#if defined(__SSE2__)
    // All sixteen at once, where every x86-64 processor can: a byte is a
    // digit when, moved down by '0' and across by 128 into a signed byte,
    // it is below 10 - 128; the flags of the digits as sixteen bits, and the
    // count of those set from the first is that of the trailing zeros of
    // their complement, whose bit 16 is always set. Six instructions where
    // the two words below take twenty-five, on the path of every number.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>('0' + 128)));
    const __m128i digit = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(10 - 128)));
    return static_cast<unsigned>(
        std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(digit))));
#else
    const unsigned first_count = leading_digits(load_eight_digits(first));
    // The second eight count only after eight digits.
    return first_count + (leading_digits(load_eight_digits(first + 8)) & (0 - (first_count >> 3)));
#endif
}

// The digits of a number of one to fifteen digits from `first` into `value`,
// or, where there are none or sixteen and more, nullptr. Returns the end of
// the digits. They are counted in the sixteen bytes from `first`, then
// taken from the sixteen bytes before their end, with the bytes before the
// number masked out.
inline const char* read_usual_digits(const char* first, decimal_value& value)
{
    const std::size_t count = leading_digits_of_sixteen(first);
    // 1 to 15 digits: of 0 to 16, the two others are those whose low four
    // bits are all 0, which one test finds.
    if ((count & 15) == 0)
        return nullptr;
    const char* const end = first + count;
    value.digits = digits_before(end) & usual_number_mask[count];
    return end;
}

// read_usual_number where one to fifteen digits do not follow the byte of
// white space at `at`: more white space (a carriage return before a line
// feed, the spaces that align a column), sixteen bytes of it at most in all,
// then a sign or none and one to fifteen digits; or a sign and as many. A
// negative number spells as zero does, with nothing.
inline const char* read_less_usual_number(const char* at, decimal_value& value)
{
    const char* first = at + 1;
    const unsigned kind = kind_of(*first);
    if (kind == space_byte) {
        const char* const spaces_end = at + usual_spaces_most;
        do
            ++first;
        while (first != spaces_end && is_space(*first));
    } else if (kind != sign_byte) {
        return nullptr;  // neither white space nor a sign: no number here
    }
    const char sign = *first;
    if (kind_of(sign) == sign_byte)
        ++first;
    const char* const end = read_usual_digits(first, value);
    if (sign == '-')
        value = {};
    return end;
}

// The usual number, the quick way: white space, one to sixteen bytes of it,
// then one to fifteen digits, with a sign or none. Returns the end of the
// digits, with them in `value`, or nullptr where the input is anything else
// (no white space, or more than sixteen bytes of it; sixteen digits or more;
// no number), which input_buffer's general way takes. `at` has
// usual_number_room_before bytes readable before it and usual_number_room
// from it. A loop may call it with its place in a register of its own,
// which a store of each output byte would otherwise make it reload.
//
// The digits are counted and taken by read_usual_digits. A byte of white
// space and digits, by far the most usual, takes no branch but the one that
// finds it; anything more takes one branch more.
inline const char* read_usual_number(const char* at, decimal_value& value)
{
    if (!is_space(*at))
        return nullptr;
    if (const char* const end = read_usual_digits(at + 1, value)) [[likely]]
        return end;
    return read_less_usual_number(at, value);
}

// The reading rules, one byte at a time: the general way, which every
// reader of the input takes where the quick way above does not apply (more
// white space, sixteen digits or more, the start and the end of a block,
// across blocks, the edges of a piece of a larger input, a token that is
// not a number), and which the quick way must agree with. A reading stands between
// two bytes: between numbers, after a sign, in a number's digits, or stopped
// at a token that is not a number. `Reading` holds `reading`, `negative`,
// `magnitude` (the digits so far, modulo 2^64) and `token_offset` (the
// offset of a sign, or of the token that stopped the reading), as
// piece_boundary does.
enum class byte_read {
    taken,         // the byte was read: white space, a sign or a digit
    number_ended,  // the digits before the byte are a number; the byte is not read
    stopped,       // a token that is not a number starts here, or at the sign before
};

template <class Reading>
byte_read read_byte(Reading& at, char c, std::uint64_t offset)
{
    const std::uint64_t digit = static_cast<unsigned char>(c) - std::uint64_t{'0'};
    switch (at.reading) {
    case piece_reading::between:
        if (is_space(c))
            return byte_read::taken;
        if (digit < 10) {
            at.reading = piece_reading::digits;
            at.negative = false;
            at.magnitude = digit;
            return byte_read::taken;
        }
        at.token_offset = offset;
        if (c == '+' || c == '-') {
            at.reading = piece_reading::sign;
            at.negative = c == '-';
            return byte_read::taken;
        }
        at.reading = piece_reading::stopped;
        return byte_read::stopped;
    case piece_reading::sign:
        if (digit < 10) {
            at.reading = piece_reading::digits;
            at.magnitude = digit;
            return byte_read::taken;
        }
        at.reading = piece_reading::stopped;  // the token starts at the sign
        return byte_read::stopped;
    case piece_reading::digits:
        if (digit < 10) {
            at.magnitude = at.magnitude * 10 + digit;
            return byte_read::taken;
        }
        at.reading = piece_reading::between;
        return byte_read::number_ended;
    case piece_reading::stopped:
        break;
    }
    return byte_read::stopped;
}

// The value of the number that a reading's digits made, with its sign:
// modulo 2^64, as the digits wrap.
template <class Reading>
std::int64_t value_read(const Reading& at)
{
    return static_cast<std::int64_t>(at.negative ? 0 - at.magnitude : at.magnitude);
}

// The end of the input after `at`: digits are a complete number (true, and
// the reading is between numbers again), and a sign alone is a token that is
// not a number.
template <class Reading>
bool end_reading(Reading& at)
{
    if (at.reading == piece_reading::digits) {
        at.reading = piece_reading::between;
        return true;
    }
    if (at.reading == piece_reading::sign)
        at.reading = piece_reading::stopped;
    return false;
}

}  // namespace detail

// Hands out the numbers of the input one at a time, each a signed 64-bit
// decimal integer: white space skipped, one optional sign directly before the
// digits, any number of digits, their value wrapping modulo 2^64 (where
// glibc's scanf gives the 64-bit limit nearest the value instead), and the
// first byte that is not a digit left unread for the next number.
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

    // After next_number found no number: the token there, its offset from
    // the start of what this reader reads and its first bytes. With
    // `read_on`, up to the white space after it, the end of the input or its
    // most_bytes, reading on as far as that takes; otherwise only as far as
    // the bytes read already go. Moves the reader on past the bytes taken.
    bad_token token(bool read_on);

    // The offset of the first unread byte from the start of what this
    // reader reads.
    std::uint64_t offset() const { return begin_offset + static_cast<std::uint64_t>(next - begin); }

    // Where a loop may take the usual numbers itself with
    // detail::read_usual_number, which reads around its place: from the
    // first unread byte to the place returned, or nowhere when that is null.
    const char* last_usual_place() const;

    // Moves the reader on to `at`, among the usual places, after the numbers
    // a loop took there.
    void skip_to(const char* at) { next = at; }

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
    const char* begin = nullptr;  // of the block or the text
    const char* next = nullptr;
    const char* end = nullptr;
    bool exhausted = false;
    std::uint64_t begin_offset = 0;  // of `begin`, from the start of the input
    // Where next_number last found no number: the offset of the token, and
    // its sign when one was taken already (else 0).
    std::uint64_t token_offset = 0;
    char token_sign = 0;
};

}  // namespace kuti
