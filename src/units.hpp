// The speller's chief header: the four units of the South Asian numbering,
// kuti (ten million), lakh (one hundred thousand), hajar (one thousand) and
// shata (one hundred), the pieces of text made from them when compiling, and
// the group printer that spells a value in lakh, hajar, shata and a rest.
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
// Row 0 serves the reading loop for the kuti split; rows 1 to 3 serve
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

// One piece of a line, such as " 17 lakh", stored with its length in the
// last byte, so that it goes out with one fixed 16-byte copy and the buffer
// advances by the length: no branch on how long the piece is, and none on
// whether it is empty (a zero count is a piece of length 0).
struct piece {
    static constexpr std::size_t size = 16;
    std::array<char, size> bytes{};

    constexpr std::size_t length() const { return static_cast<unsigned char>(bytes[size - 1]); }
};

namespace detail {

constexpr void append_decimal(piece& p, std::size_t& at, unsigned value)
{
    if (value >= 100)
        p.bytes[at++] = static_cast<char>('0' + value / 100);
    if (value >= 10)
        p.bytes[at++] = static_cast<char>('0' + value / 10 % 10);
    p.bytes[at++] = static_cast<char>('0' + value % 10);
}

// " <count> <word>" for each count below `counts`, "" for zero.
template <std::size_t counts>
constexpr std::array<piece, counts> make_count_pieces(std::string_view word)
{
    std::array<piece, counts> pieces{};
    for (unsigned count = 1; count < counts; ++count) {
        piece& p = pieces[count];
        std::size_t at = 0;
        p.bytes[at++] = ' ';
        append_decimal(p, at, count);
        p.bytes[at++] = ' ';
        for (char c : word)
            p.bytes[at++] = c;
        p.bytes[piece::size - 1] = static_cast<char>(at);
    }
    return pieces;
}

// Everything below one thousand: the shata count with its word, then the
// remainder below one hundred, " 9 shata 99", each left out when zero.
constexpr std::array<piece, 1000> make_below_thousand_pieces()
{
    constexpr auto shata = static_cast<unsigned>(unit_table.divisor[3]);
    std::array<piece, 1000> pieces{};
    for (unsigned value = 1; value < pieces.size(); ++value) {
        piece& p = pieces[value];
        std::size_t at = 0;
        if (value >= shata) {
            p.bytes[at++] = ' ';
            append_decimal(p, at, value / shata);
            p.bytes[at++] = ' ';
            for (char c : unit_table.word[3])
                p.bytes[at++] = c;
        }
        if (value % shata != 0) {
            p.bytes[at++] = ' ';
            append_decimal(p, at, value % shata);
        }
        p.bytes[piece::size - 1] = static_cast<char>(at);
    }
    return pieces;
}

constexpr piece make_word_piece(std::string_view word)
{
    piece p{};
    p.bytes[0] = ' ';
    word.copy(&p.bytes[1], word.size());
    p.bytes[piece::size - 1] = static_cast<char>(word.size() + 1);
    return p;
}

// Every piece of the lower units, made from the unit table when compiling.
// Lakh counts reach 999 for numbers of fifteen digits, and taking those from
// the table too saves a branch that one number in fifteen mispredicted: 5%
// less time on ten million numbers of 1 to 15 digits.
inline constexpr std::array<piece, 1000> lakh_pieces = make_count_pieces<1000>(unit_table.word[1]);
inline constexpr std::array<piece, 100> hajar_pieces = make_count_pieces<100>(unit_table.word[2]);
inline constexpr std::array<piece, 1000> below_thousand_pieces = make_below_thousand_pieces();
inline constexpr piece kuti_piece = make_word_piece(unit_table.word[kuti_row]);

}  // namespace detail

// Writers of the pieces of a line. Each writes at `to` and returns the end of
// what it wrote; the caller has made room for all of it (see
// longest_spelling_room). A plain pointer, kept in a register through
// the line, costs less than a buffer member that every byte store could alias.

inline char* put(char* to, char c)
{
    *to = c;
    return to + 1;
}

inline char* put(char* to, std::string_view text)
{
    text.copy(to, text.size());
    return to + text.size();
}

// One fixed-size copy, then on by the piece's own length.
inline char* put(char* to, const piece& p)
{
    std::memcpy(to, p.bytes.data(), piece::size);
    return to + p.length();
}

// The piece when `wanted`, else nothing; without a branch.
inline char* put_if(char* to, const piece& p, bool wanted)
{
    std::memcpy(to, p.bytes.data(), piece::size);
    return to + (p.length() & (std::size_t{0} - std::size_t{wanted}));
}

char* put_decimal(char* to, std::uint64_t value);

// Writes the lakh, hajar and shata counts of `value`, each followed by its
// word, then what is left below one hundred: " 38 hajar 2 shata 15" for 38215.
// Counts and remainders of zero are left out, so zero and negative values
// write nothing. The lakh count has no upper bound of its own. Returns the
// end of what it wrote.
inline char* print_lower_units(std::int64_t value, char* to)
{
    const std::uint64_t v = value > 0 ? static_cast<std::uint64_t>(value) : 0;
    const auto lakh_divisor = static_cast<std::uint64_t>(unit_table.divisor[1]);
    const auto hajar_divisor = static_cast<std::uint32_t>(unit_table.divisor[2]);
    const std::uint64_t lakh = v / lakh_divisor;
    const auto below_lakh = static_cast<std::uint32_t>(v % lakh_divisor);
    if (lakh < detail::lakh_pieces.size()) {
        to = put(to, detail::lakh_pieces[static_cast<std::size_t>(lakh)]);
    } else {
        // Only a kuti count of a hundred million or more gets here.
        to = put(to, ' ');
        to = put_decimal(to, lakh);
        to = put(to, ' ');
        to = put(to, unit_table.word[1]);
    }
    // One lakh is a hundred hajar, so the hajar count indexes its table, and
    // what is left below one hajar indexes the table of the shata count and
    // the remainder together.
    to = put(to, detail::hajar_pieces[below_lakh / hajar_divisor]);
    return put(to, detail::below_thousand_pieces[below_lakh % hajar_divisor]);
}

// The longest text spell_value writes, " 9223371 lakh 99 hajar 9 shata 99
// kuti 99 lakh 99 hajar 9 shata 99" (for 9223371999999999999), 66 bytes; its
// last fixed-size copy of a piece may reach piece::size bytes beyond that, so
// a writer makes room for longest_spelling_room.
inline constexpr std::size_t longest_spelling = 66;
inline constexpr std::size_t longest_spelling_room = longest_spelling + piece::size;

// What a line carries after its label: the kuti count spelt in the lower units
// and " kuti", when there is one, then the rest below one kuti. The kuti count
// is not split at kuti again: 10^12 gives " 1 lakh kuti". Zero and negative
// values write nothing. Each piece starts with one space.
inline char* spell_value(std::int64_t value, char* to)
{
    const std::int64_t kuti = unit_table.divisor[kuti_row];
    // A negative value gives nothing, as its truncated remainder would be
    // negative too.
    const std::int64_t spelt = value > 0 ? value : 0;
    const std::int64_t count = spelt / kuti;
    to = print_lower_units(count, to);
    to = put_if(to, detail::kuti_piece, count != 0);
    return print_lower_units(spelt % kuti, to);
}

}  // namespace kuti
