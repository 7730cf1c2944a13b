// Spelling a column of integers held in memory, as the doors that take whole
// arrays have them: 8-, 16-, 32- or 64-bit, signed or unsigned, items a
// stride apart, in this machine's byte order or the other. Each value's text
// goes after the one before, with a line feed after each where asked, and
// where each text ends where asked. An unsigned 64-bit value above the
// signed range has no spelling: the column stops before it.
//
// Part of the library for its doors, not of its public interface: nothing
// here is exported from the shared library.
#ifndef KUTI_COLUMN_HPP
#define KUTI_COLUMN_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "kuti/kuti.hpp"

namespace kuti {

// The types of a column's items.
enum class column_kind { int8, uint8, int16, uint16, int32, uint32, int64, uint64 };

// The column: `count` items of `kind`, the first at `items`, each `stride`
// bytes after the one before (unaligned, or overlapping, as they may be);
// `swapped` where they are stored in the other byte order than this
// machine's.
struct column {
    const char* items;
    std::size_t count;
    std::ptrdiff_t stride;
    column_kind kind;
    bool swapped = false;
};

// How spell_column ended: the count of values spelt, all of the column's or
// those before `refused`, the first unsigned value above the signed 64-bit
// range; and the end of their texts.
struct column_spelt {
    std::size_t count;
    char* end;
    std::uint64_t refused;
};

// The most bytes spell_column writes for a value, with its line feed.
inline constexpr std::size_t column_value_size = max_spelling_size + 1;

namespace column_detail {

template <class T>
T byte_swapped(T value) noexcept
{
    using bits = std::make_unsigned_t<T>;
    auto from = static_cast<bits>(value);
    bits to = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        to = static_cast<bits>((std::uint64_t{to} << 8) | (std::uint64_t{from} & 0xFF));
        from = static_cast<bits>(std::uint64_t{from} >> 8);
    }
    return static_cast<T>(to);
}

template <class T>
column_spelt spell_items(const column& c, char* to, bool line_feeds, std::size_t* ends) noexcept
{
    char* const first = to;
    for (std::size_t i = 0; i < c.count; ++i) {
        T item;
        std::memcpy(&item, c.items + static_cast<std::ptrdiff_t>(i) * c.stride, sizeof item);
        if (c.swapped)
            item = byte_swapped(item);
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            if (item > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return {i, to, item};
        }
        // The fixed-size form, which writes its whole buffer at once: each
        // value has room for the longest text, and the texts before it took
        // no more than theirs.
        to += spell_to(static_cast<std::int64_t>(item),
                       std::span<char, max_spelling_size>(to, max_spelling_size))
                  .size();
        if (line_feeds)
            *to++ = '\n';
        if (ends != nullptr)
            ends[i] = static_cast<std::size_t>(to - first);
    }
    return {c.count, to, 0};
}

}  // namespace column_detail

// Spells the values of `c` one after another from `to` on, which has room
// for column_value_size bytes a value (max_spelling_size without
// `line_feeds`), each followed by a line feed with `line_feeds`; where
// `ends` is not null, ends[i] is where the text of value i ends, counted
// from `to`, its line feed included. Stops before the first value that has
// no spelling.
inline column_spelt spell_column(const column& c, char* to, bool line_feeds = true,
                                 std::size_t* ends = nullptr) noexcept
{
    using column_detail::spell_items;
    switch (c.kind) {
    case column_kind::int8:
        return spell_items<std::int8_t>(c, to, line_feeds, ends);
    case column_kind::uint8:
        return spell_items<std::uint8_t>(c, to, line_feeds, ends);
    case column_kind::int16:
        return spell_items<std::int16_t>(c, to, line_feeds, ends);
    case column_kind::uint16:
        return spell_items<std::uint16_t>(c, to, line_feeds, ends);
    case column_kind::int32:
        return spell_items<std::int32_t>(c, to, line_feeds, ends);
    case column_kind::uint32:
        return spell_items<std::uint32_t>(c, to, line_feeds, ends);
    case column_kind::int64:
        return spell_items<std::int64_t>(c, to, line_feeds, ends);
    case column_kind::uint64:
        return spell_items<std::uint64_t>(c, to, line_feeds, ends);
    }
    return {0, to, 0};
}

// The kind of `size`-byte integers, signed or not; false where there is no
// such kind.
inline bool column_kind_of(std::size_t size, bool is_signed, column_kind& kind) noexcept
{
    switch (size) {
    case 1:
        kind = is_signed ? column_kind::int8 : column_kind::uint8;
        return true;
    case 2:
        kind = is_signed ? column_kind::int16 : column_kind::uint16;
        return true;
    case 4:
        kind = is_signed ? column_kind::int32 : column_kind::uint32;
        return true;
    case 8:
        kind = is_signed ? column_kind::int64 : column_kind::uint64;
        return true;
    default:
        return false;
    }
}

}  // namespace kuti

#endif
