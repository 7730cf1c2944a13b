// The speller's chief header: the four units of the South Asian numbering,
// kuti (ten million), lakh (one hundred thousand), hajar (one thousand) and
// shata (one hundred); the group printer that spells a value in lakh, hajar,
// shata and a rest; and the fast way to spell a line's value, made from the
// group printer when compiling.
//
// Everything here writes at a cursor into memory that the caller has made
// room for: see longest_spelling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kuti {

// The four units, largest first, as two parallel arrays addressed by row.
// Row 0 serves the kuti split of spell_value; rows 1 to 3 serve
// print_lower_units.
struct unit_rows {
    std::array<std::int32_t, 4> divisor;
    std::array<std::string_view, 4> word;
};

inline constexpr unit_rows unit_table{
    {10'000'000, 100'000, 1'000, 100},
    {"kuti", "lakh", "hajar", "shata"},
};

inline constexpr std::size_t kuti_row = 0;

// Writers of the fragments of a line. Each writes at `to` and returns the end of
// what it wrote; the caller has made room for all of it (see
// longest_spelling_room). A plain pointer, kept in a register through
// the line, costs less than a buffer member that every byte store could alias.

constexpr char* put(char* to, char c)
{
    *to = c;
    return to + 1;
}

constexpr char* put(char* to, std::string_view text)
{
    text.copy(to, text.size());
    return to + text.size();
}

// `value` in decimal, without leading zeros.
constexpr char* put_decimal(char* to, std::uint64_t value)
{
    char digits[20] = {};  // 18446744073709551615 has 20
    std::size_t first = sizeof digits;
    do {
        digits[--first] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return put(to, std::string_view(digits + first, sizeof digits - first));
}

// The group printer, the plain statement of the spelling below one kuti:
// writes the lakh, hajar and shata counts of `value`, each with its word,
// then what is left below one hundred: " 38 hajar 2 shata 15" for 38215.
// Counts and remainders of zero are left out, so zero and negative values
// write nothing. The lakh count has no upper bound of its own. Returns the
// end of what it wrote.
constexpr char* print_lower_units(std::int64_t value, char* to)
{
    for (std::size_t row = kuti_row + 1; row < unit_table.divisor.size(); ++row) {
        const std::int64_t divisor = unit_table.divisor[row];
        if (value >= divisor) {
            to = put(to, ' ');
            to = put_decimal(to, static_cast<std::uint64_t>(value / divisor));
            to = put(to, ' ');
            to = put(to, unit_table.word[row]);
            value %= divisor;
        }
    }
    if (value > 0) {
        to = put(to, ' ');
        to = put_decimal(to, static_cast<std::uint64_t>(value));
    }
    return to;
}

// The plain statement of what a line carries after its label: the kuti count
// spelt in the lower units and " kuti", when there is one, then the rest below
// one kuti. The kuti count is not split at kuti again: 10^12 gives " 1 lakh
// kuti". Zero and negative values write nothing (a negative value's
// remainder is negative too). Each fragment starts with one space.
constexpr char* print_value(std::int64_t value, char* to)
{
    const std::int64_t kuti = unit_table.divisor[kuti_row];
    if (value >= kuti) {
        to = print_lower_units(value / kuti, to);
        to = put(to, ' ');
        to = put(to, unit_table.word[kuti_row]);
    }
    return print_lower_units(value % kuti, to);
}

// One fragment of a line, such as " 17 lakh", stored with its length in the
// last byte, so that it goes out with one fixed 16-byte copy and the buffer
// advances by the length: no branch on how long the fragment is, and none on
// whether it is empty (a zero count is a fragment of length 0).
struct fragment {
    static constexpr std::size_t size = 16;
    std::array<char, size> bytes{};

    constexpr std::size_t length() const { return static_cast<unsigned char>(bytes[size - 1]); }
};

namespace detail {

// What print_lower_units writes for `value`, as a fragment; after the kuti
// word, " kuti", when `after_kuti` says so; and `after`, when it is not
// zero, in the first byte beyond the text, which the fragment's copy writes
// too but its length does not take in.
constexpr fragment fragment_of(std::int64_t value, bool after_kuti = false, char after = 0)
{
    fragment p{};
    char* end = p.bytes.data();
    if (after_kuti)
        end = put(put(end, ' '), unit_table.word[kuti_row]);
    end = print_lower_units(value, end);
    const auto length = static_cast<std::size_t>(end - p.bytes.data());
    if (length + (after != 0 ? 1 : 0) >= fragment::size)
        throw "a fragment longer than fragment::size - 1 bytes";  // fails the compilation
    if (after != 0)
        *end = after;
    p.bytes[fragment::size - 1] = static_cast<char>(length);
    return p;
}

// The fragments of `counts` multiples of `unit`: " <count> <word>" for a unit,
// or, for a unit of 1, all that is written below it.
template <std::size_t counts>
constexpr std::array<fragment, counts> make_fragments(std::int64_t unit, bool after_kuti = false)
{
    std::array<fragment, counts> fragments{};
    for (std::size_t count = 0; count < counts; ++count)
        fragments[count] = fragment_of(static_cast<std::int64_t>(count) * unit, after_kuti);
    return fragments;
}

// Every fragment of the lower units, made from the group printer when
// compiling. Lakh counts reach 999 for numbers of fifteen digits, and taking
// those from the table too saves a branch that one number in fifteen
// mispredicted: 5% less time on ten million numbers of 1 to 15 digits.
// Everything below one thousand is one fragment, " 9 shata 99". The kuti word
// comes before the lakh count of the rest below one kuti, " kuti 99 lakh",
// which saves a fragment of its own: 4 instructions a number.
inline constexpr std::array<fragment, 1000> lakh_fragments =
    make_fragments<1000>(unit_table.divisor[1]);
inline constexpr std::array<fragment, 100> kuti_and_lakh_fragments =
    make_fragments<100>(unit_table.divisor[1], true);
inline constexpr std::array<fragment, 100> hajar_fragments =
    make_fragments<100>(unit_table.divisor[2]);
inline constexpr std::array<fragment, 1000> below_thousand_fragments = make_fragments<1000>(1);

// The tables of spell_decimal_line, whose places are counts as their digits
// lie in a decimal_value, four bits a digit, the lowest digit highest: the
// place of 907 is 0x709, of 57 0x75. The two or three digits of a count are
// then taken out of a number's digits by one shift and one mask, with
// nothing to add or multiply; the places whose digits are not all decimal
// are empty and never read. The fragments are those of the tables above,
// each followed by a line feed for the last fragment of a line, which the
// next fragment overwrites where it is not the last. One object, the tables
// side by side: the lakh counts of a kuti count, up to 999; all that is
// written below one hajar; the hajar counts; and the lakh counts of the rest
// below one kuti, headed by the kuti word or not.
inline constexpr std::size_t two_digit_places = 0x9A;
inline constexpr std::size_t three_digit_places = 0x99A;

struct digit_fragment_tables {
    std::array<fragment, three_digit_places> lakh;
    std::array<fragment, three_digit_places> below_thousand;
    std::array<fragment, two_digit_places> hajar;
    std::array<fragment, two_digit_places> rest_lakh;
    std::array<fragment, two_digit_places> kuti_and_rest_lakh;
};

// The place of `count`, of `digits` digits, in such a table.
constexpr std::size_t digit_place_of(std::size_t count, unsigned digits)
{
    std::size_t place = 0;
    for (unsigned at = 0; at < digits; ++at, count /= 10)
        place |= count % 10 << (4 * (digits - 1 - at));
    return place;
}

template <std::size_t places, unsigned digits>
constexpr std::array<fragment, places> make_digit_fragments(std::int64_t unit,
                                                            bool after_kuti = false)
{
    std::array<fragment, places> fragments{};
    for (std::size_t count = 0; count < (digits == 3 ? 1000 : 100); ++count)
        fragments[digit_place_of(count, digits)] =
            fragment_of(static_cast<std::int64_t>(count) * unit, after_kuti, '\n');
    return fragments;
}

inline constexpr digit_fragment_tables digit_fragments{
    make_digit_fragments<three_digit_places, 3>(unit_table.divisor[1]),
    make_digit_fragments<three_digit_places, 3>(1),
    make_digit_fragments<two_digit_places, 2>(unit_table.divisor[2]),
    make_digit_fragments<two_digit_places, 2>(unit_table.divisor[1]),
    make_digit_fragments<two_digit_places, 2>(unit_table.divisor[1], true),
};

// One lakh is a hundred hajar and one hajar ten shata: the three tables
// cover every value below a thousand lakh.
inline constexpr std::uint32_t fragments_cover =
    static_cast<std::uint32_t>(unit_table.divisor[1]) * lakh_fragments.size();
static_assert(hajar_fragments.size() * static_cast<std::size_t>(unit_table.divisor[2]) ==
              static_cast<std::size_t>(unit_table.divisor[1]));
static_assert(below_thousand_fragments.size() == static_cast<std::size_t>(unit_table.divisor[2]));

}  // namespace detail

// One fixed-size copy, then on by the fragment's own length.
inline char* put(char* to, const fragment& p)
{
    std::memcpy(to, p.bytes.data(), fragment::size);
    return to + p.length();
}

// What print_lower_units writes, for a value below detail::fragments_cover, in
// three fragments from the tables.
//
// The counts come from one multiplication and two of the fraction it leaves,
// which cost less than divisions by constants, each a multiplication and a
// multiplication back for the remainder. `in_lakh` is value / 10^5 in fixed
// point with a 44-bit fraction, rounded up; a hundred times its fraction is
// what is left in hajar, and a thousand times the fraction of that what is
// left below one hajar. The rounding adds less than value / 2^44 < 10^-5 to
// the value in lakh, so less than a thousandth to the value in hajar and
// less than one to that below one hajar: each stays below the next whole
// number of its unit, and their integer parts are exact. Every product stays
// below 2^55.
//
// The lakh fragment comes from `lakh_fragments`, which may be those headed by the
// kuti word.
inline char* put_lower_units(std::uint32_t value, char* to,
                             const fragment* lakh_fragments = detail::lakh_fragments.data())
{
    constexpr auto lakh = static_cast<std::uint64_t>(unit_table.divisor[1]);
    constexpr auto hajar = static_cast<std::uint64_t>(unit_table.divisor[2]);
    constexpr unsigned point = 44;
    constexpr std::uint64_t fraction = (std::uint64_t{1} << point) - 1;
    static_assert(detail::fragments_cover * lakh < std::uint64_t{1} << point,
                  "the rounding error stays below 10^-5 lakh");
    const std::uint64_t in_lakh = value * (fraction / lakh + 1);
    const std::uint64_t in_hajar = (in_lakh & fraction) * (lakh / hajar);
    const std::uint64_t below_hajar = (in_hajar & fraction) * hajar;
    to = put(to, lakh_fragments[static_cast<std::size_t>(in_lakh >> point)]);
    to = put(to, detail::hajar_fragments[static_cast<std::size_t>(in_hajar >> point)]);
    return put(to,
               detail::below_thousand_fragments[static_cast<std::size_t>(below_hajar >> point)]);
}

// print_value, out of line: the values that spell_value leaves to it.
char* print_value_out_of_line(std::int64_t value, char* to);

// The longest text spell_value writes, " 9223371 lakh 99 hajar 9 shata 99
// kuti 99 lakh 99 hajar 9 shata 99" (for 9223371999999999999), 66 bytes; its
// last fixed-size copy of a fragment may reach fragment::size bytes beyond that, so
// a writer makes room for longest_spelling_room.
inline constexpr std::size_t longest_spelling = 66;
inline constexpr std::size_t longest_spelling_room = longest_spelling + fragment::size;

// What print_value writes, the fast way: for every value from 0 to below
// 10^15, whose kuti count is below detail::fragments_cover, six fragments from the
// tables, the kuti word heading the lakh fragment of the rest when there is a
// kuti count. Negative values and those of sixteen digits or more go to
// print_value itself; one comparison of the value as unsigned finds both.
inline char* spell_value(std::int64_t value, char* to)
{
    const auto kuti = static_cast<std::uint64_t>(unit_table.divisor[kuti_row]);
    const auto spelt = static_cast<std::uint64_t>(value);
    if (spelt >= std::uint64_t{detail::fragments_cover} * kuti) [[unlikely]]
        return print_value_out_of_line(value, to);
    const std::uint64_t count = spelt / kuti;
    to = put_lower_units(static_cast<std::uint32_t>(count), to);
    const fragment* const lakh_fragments =
        count != 0 ? detail::kuti_and_lakh_fragments.data() : detail::lakh_fragments.data();
    return put_lower_units(static_cast<std::uint32_t>(spelt - count * kuti), to, lakh_fragments);
}

// A value from 0 to below 10^15 in decimal, as the number reader finds it in
// the input: its digits four bits each, in the order they are read, the
// last in the highest four bits and zeros below the first, as 0x20943716 <<
// 32 holds 61734902: the input's bytes packed in place. The kuti count is
// the digits before the last seven. Spelling from the digits needs no
// division: each count is a shift and a mask.
struct decimal_value {
    std::uint64_t digits = 0;
};

namespace detail {

// The place, as a byte offset into a table of digit_fragment_tables, of the
// count whose lowest digit is digit `lowest` of `digits` (0 for the last)
// and which has `count_digits` digits. The shift and the mask give the
// place times fragment::size at once: an index would cost a shift of its
// own for each fragment.
template <unsigned lowest, unsigned count_digits>
constexpr std::size_t digit_place(std::uint64_t digits)
{
    static_assert(fragment::size == 16);
    constexpr unsigned shift = 4 * (16 - lowest - count_digits) - 4;
    constexpr std::uint64_t mask = ((std::uint64_t{1} << (4 * count_digits)) - 1) << 4;
    return static_cast<std::size_t>(digits >> shift & mask);
}

// The fragment `offset` bytes into `table`.
template <std::size_t places>
const fragment& fragment_at(const std::array<fragment, places>& table, std::size_t offset)
{
    return *reinterpret_cast<const fragment*>(reinterpret_cast<const char*>(table.data()) + offset);
}

}  // namespace detail

// What print_value writes for `value`, from its digits, then a line feed:
// the lakh, hajar and below-hajar fragments of the kuti count (a lakh count
// of three digits, then two, then three), then those of the rest (two, two
// and three digits), whose lakh fragment is headed by the kuti word when there
// is a kuti count. Returns the end of the line.
inline char* spell_decimal_line(const decimal_value& value, char* to)
{
    using namespace detail;
    const digit_fragment_tables& tables = digit_fragments;
    const std::uint64_t digits = value.digits;
    to = put(to, fragment_at(tables.lakh, digit_place<12, 3>(digits)));
    to = put(to, fragment_at(tables.hajar, digit_place<10, 2>(digits)));
    to = put(to, fragment_at(tables.below_thousand, digit_place<7, 3>(digits)));
    // Digits before the last seven, the kuti count's, lie below the last
    // seven's twenty-eight bits.
    const bool kuti = digits << 28 != 0;
    const auto& rest_lakh = kuti ? tables.kuti_and_rest_lakh : tables.rest_lakh;
    to = put(to, fragment_at(rest_lakh, digit_place<5, 2>(digits)));
    to = put(to, fragment_at(tables.hajar, digit_place<3, 2>(digits)));
    // The line feed after the text of the last fragment.
    return put(to, fragment_at(tables.below_thousand, digit_place<0, 3>(digits))) + 1;
}

// The decimal_value of `value`, from 0 to below 10^15.
constexpr decimal_value decimal_of(std::uint64_t value)
{
    std::uint64_t digits = 0;
    for (unsigned at = 60; value != 0; at -= 4, value /= 10)
        digits |= value % 10 << at;
    return {digits};
}

}  // namespace kuti
