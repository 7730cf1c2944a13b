// The speller for one value, in C++ and in C.
#include <algorithm>
#include <array>
#include <cstring>

#include "kuti/kuti.h"
#include "kuti/kuti.hpp"
#include "units.hpp"

namespace kuti {

static_assert(max_spelling_size == longest_spelling - 1, "the text has no leading space");
static_assert(KUTI_MAX_SPELLING_SIZE == max_spelling_size);

namespace {

// Room for what spell_value writes: the spelling with its leading space, and
// the padding of the fragments' fixed-size copies after it. Left uninitialised:
// the callers that copy the text alone never read the rest.
using spelling_room = std::array<char, longest_spelling_room>;

// Spells `value` into `room`: the text, without the leading space.
std::string_view spell_into(std::int64_t value, spelling_room& room) noexcept
{
    const auto size = static_cast<std::size_t>(spell_value(value, room.data()) - room.data());
    return size == 0 ? std::string_view() : std::string_view(room.data() + 1, size - 1);
}

// Copies `text`, at most max_spelling_size bytes, to `to`, and writes nothing
// past it. From 16 bytes on, five blocks of 16, each at its own place or at
// the last 16 bytes of the text where that comes first, so that they overlap
// rather than reach past the end: no branch on the length, which follows the
// data. memcpy branches on it at each power of two, and the range form took
// half as long again with it.
void copy_text(char* to, std::string_view text) noexcept
{
    constexpr std::size_t block = 16;
    static_assert(max_spelling_size <= 5 * block);
    const std::size_t size = text.size();
    if (size >= block) {
        const std::size_t last = size - block;
        for (std::size_t at = 0; at < 5 * block; at += block) {
            const std::size_t from = std::min(at, last);
            std::memcpy(to + from, text.data() + from, block);
        }
    } else if (size >= 8) {
        std::memcpy(to, text.data(), 8);
        std::memcpy(to + size - 8, text.data() + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, text.data(), 4);
        std::memcpy(to + size - 4, text.data() + size - 4, 4);
    } else if (size != 0) {
        to[0] = text[0];
        to[size / 2] = text[size / 2];
        to[size - 1] = text[size - 1];
    }
}

}  // namespace

std::string spell(std::int64_t value)
{
    spelling_room room;
    return std::string(spell_into(value, room));
}

std::string_view spell_to(std::int64_t value, std::span<char, max_spelling_size> buffer) noexcept
{
    // The whole buffer goes out in one fixed-size copy: no call, and no branch
    // on the text's length, which halves the time of a copy of the text alone.
    // The bytes it reads are zeroed first, so that past the text the caller
    // gets zeros and the fragments' padding, never what the stack held before.
    // Those bytes alone: 66 bytes take five stores, where the whole room of 82
    // took GCC a string instruction (rep stosq) that cost a fifth of the call.
    constexpr std::size_t copied = 1 + max_spelling_size;  // from the leading space on
    spelling_room room;
    std::memset(room.data(), 0, copied);
    const std::string_view text = spell_into(value, room);
    std::memcpy(buffer.data(), room.data() + 1, max_spelling_size);
    return {buffer.data(), text.size()};
}

std::to_chars_result spell_to(char* first, char* last, std::int64_t value) noexcept
{
    spelling_room room;
    const std::string_view text = spell_into(value, room);
    if (static_cast<std::size_t>(last - first) < text.size())
        return {last, std::errc::value_too_large};
    copy_text(first, text);  // which writes nothing for the empty text: first may be null
    return {first + text.size(), std::errc()};
}

}  // namespace kuti

extern "C" size_t kuti_spell(int64_t value, char* buffer, size_t size) noexcept
{
    kuti::spelling_room room;
    const std::string_view text = kuti::spell_into(value, room);
    if (size != 0) {
        const std::size_t kept = std::min(text.size(), size - 1);
        kuti::copy_text(buffer, text.substr(0, kept));
        buffer[kept] = '\0';
    }
    return text.size();
}
