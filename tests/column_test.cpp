// The library's spelling of a column of integers held in memory
// (column.hpp): every kind at its edges, items a stride apart in either
// direction, in the other byte order, with and without line feeds, and the
// stop before an unsigned value that has no spelling.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "column.hpp"
#include "kuti/kuti.hpp"

namespace {

// The values' bytes as `kind`'s items of `size` bytes, `gap` bytes of
// filler between them, each in the other byte order where `swapped`.
template <class T>
std::vector<char> items_of(const std::vector<T>& values, std::size_t gap, bool swapped)
{
    std::vector<char> bytes;
    for (const T value : values) {
        char item[sizeof(T)];
        std::memcpy(item, &value, sizeof item);
        if (swapped)
            std::reverse(item, item + sizeof item);
        bytes.insert(bytes.end(), item, item + sizeof item);
        bytes.insert(bytes.end(), gap, '\x5A');
    }
    return bytes;
}

// The texts each value should have, one after another, each with a line
// feed.
template <class T>
std::string lines_of(const std::vector<T>& values)
{
    std::string text;
    for (const T value : values)
        text += kuti::spell(static_cast<std::int64_t>(value)) + '\n';
    return text;
}

// Spells `values` as a column of `kind` in every layout: packed and a
// stride apart, forwards and backwards, in either byte order; with line
// feeds, and without them with the ends of the texts.
template <class T>
void check_column(kuti::column_kind kind, const std::vector<T>& values)
{
    const std::string expected = lines_of(values);
    for (const std::size_t gap : {std::size_t{0}, std::size_t{3}}) {
        for (const bool swapped : {false, true}) {
            for (const bool backwards : {false, true}) {
                SCOPED_TRACE(testing::Message() << "gap " << gap << (swapped ? ", swapped" : "")
                                                << (backwards ? ", backwards" : ""));
                std::vector<T> stored = values;
                if (backwards)
                    std::reverse(stored.begin(), stored.end());
                const std::vector<char> bytes = items_of(stored, gap, swapped);
                const auto stride = static_cast<std::ptrdiff_t>(sizeof(T) + gap);
                const char* first = bytes.data();
                if (backwards && !values.empty())
                    first += static_cast<std::ptrdiff_t>(values.size() - 1) * stride;
                const kuti::column c{first, values.size(), backwards ? -stride : stride, kind,
                                     swapped && sizeof(T) > 1};
                std::vector<char> out(values.size() * kuti::column_value_size + 1, '#');
                const kuti::column_spelt lines = kuti::spell_column(c, out.data());
                EXPECT_EQ(lines.count, values.size());
                EXPECT_EQ(std::string(out.data(), lines.end), expected);

                std::vector<char> texts(values.size() * kuti::max_spelling_size + 1, '#');
                std::vector<std::size_t> ends(values.size());
                const kuti::column_spelt bare =
                    kuti::spell_column(c, texts.data(), false, ends.data());
                EXPECT_EQ(bare.count, values.size());
                std::size_t start = 0;
                std::string joined;
                for (const std::size_t end : ends) {
                    joined.append(texts.data() + start, texts.data() + end);
                    joined += '\n';
                    start = end;
                }
                EXPECT_EQ(joined, expected);
                EXPECT_EQ(static_cast<std::size_t>(bare.end - texts.data()), start);
            }
        }
    }
}

template <class T>
std::vector<T> edges()
{
    using limits = std::numeric_limits<T>;
    // Appended one at a time: GCC 12 at -O2 takes an insert of a list into
    // a vector of one-byte values for a copy out of bounds (-Warray-bounds).
    std::vector<T> values{limits::min(), limits::max(), T{0}, T{1}, T{99}, T{100}};
    if constexpr (std::is_signed_v<T>) {
        for (const T value : {T{-1}, T{-100}, static_cast<T>(limits::min() + 1)})
            values.push_back(value);
    }
    if constexpr (sizeof(T) >= 4) {
        for (const T value : {T{1000}, T{100000}, T{9999999}, T{10000000}})
            values.push_back(value);
    }
    if constexpr (sizeof(T) == 8 && std::is_signed_v<T>)
        values.push_back(T{-1234567890123456789});
    return values;
}

TEST(Column, EveryKindSpellsAsEachValueAloneInEveryLayout)
{
    check_column(kuti::column_kind::int8, edges<std::int8_t>());
    check_column(kuti::column_kind::uint8, edges<std::uint8_t>());
    check_column(kuti::column_kind::int16, edges<std::int16_t>());
    check_column(kuti::column_kind::uint16, edges<std::uint16_t>());
    check_column(kuti::column_kind::int32, edges<std::int32_t>());
    check_column(kuti::column_kind::uint32, edges<std::uint32_t>());
    check_column(kuti::column_kind::int64, edges<std::int64_t>());
    check_column(kuti::column_kind::uint64,
                 std::vector<std::uint64_t>{0, 1, 0x7FFFFFFFFFFFFFFF, 0x0102030405060708});
    check_column(kuti::column_kind::int32, std::vector<std::int32_t>{});
}

// An unsigned 64-bit value above the signed range stops the column before
// it, at each place and in either byte order, with the values before it
// spelt and nothing written after them.
TEST(Column, StopsBeforeAnUnsignedValueWithoutASpelling)
{
    for (const std::uint64_t beyond : {std::uint64_t{0x8000000000000000}, ~std::uint64_t{0}}) {
        for (std::size_t at = 0; at < 3; ++at) {
            for (const bool swapped : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << beyond << " at " << at << (swapped ? ", swapped" : ""));
                std::vector<std::uint64_t> values{5, 70, 900};
                values[at] = beyond;
                const std::vector<char> bytes = items_of(values, 0, swapped);
                std::vector<char> out(values.size() * kuti::column_value_size, '#');
                const kuti::column_spelt spelt = kuti::spell_column(
                    {bytes.data(), values.size(), 8, kuti::column_kind::uint64, swapped},
                    out.data());
                EXPECT_EQ(spelt.count, at);
                EXPECT_EQ(spelt.refused, beyond);
                const std::vector<std::uint64_t> before(
                    values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at));
                EXPECT_EQ(std::string(out.data(), spelt.end), lines_of(before));
            }
        }
    }
}

TEST(Column, KindsBySizeAndSign)
{
    struct kind_case {
        std::size_t size;
        bool is_signed;
        kuti::column_kind kind;
    };
    const kind_case cases[] = {
        {1, true, kuti::column_kind::int8},  {1, false, kuti::column_kind::uint8},
        {2, true, kuti::column_kind::int16}, {2, false, kuti::column_kind::uint16},
        {4, true, kuti::column_kind::int32}, {4, false, kuti::column_kind::uint32},
        {8, true, kuti::column_kind::int64}, {8, false, kuti::column_kind::uint64},
    };
    for (const kind_case& c : cases) {
        kuti::column_kind kind{};
        EXPECT_TRUE(kuti::column_kind_of(c.size, c.is_signed, kind)) << c.size;
        EXPECT_EQ(kind, c.kind) << c.size << c.is_signed;
    }
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{16}}) {
        kuti::column_kind kind = kuti::column_kind::int8;
        EXPECT_FALSE(kuti::column_kind_of(size, true, kind)) << size;
        EXPECT_EQ(kind, kuti::column_kind::int8) << size;
    }
}

}  // namespace
