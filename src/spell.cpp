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

// The spelling with its leading space, in room for the pieces' fixed-size
// copies; the text proper starts at the second byte. The bytes after it are
// zeros and the pieces' padding, never what the stack held before.
struct scratch_spelling {
    std::array<char, longest_spelling_room> bytes{};
    std::size_t size;

    explicit scratch_spelling(std::int64_t value)
        : size(static_cast<std::size_t>(spell_value(value, bytes.data()) - bytes.data()))
    {
    }

    std::string_view text() const
    {
        return size == 0 ? std::string_view() : std::string_view(bytes.data() + 1, size - 1);
    }
};

}  // namespace

std::string spell(std::int64_t value)
{
    return std::string(scratch_spelling(value).text());
}

std::string_view spell_to(std::int64_t value, std::span<char, max_spelling_size> buffer) noexcept
{
    // Named, so that it lives while its text is copied.
    const scratch_spelling spelling(value);
    // The whole buffer with one fixed-size copy: no call, and no branch on the
    // text's length, which halves the time of a copy of the text alone.
    std::memcpy(buffer.data(), spelling.bytes.data() + 1, max_spelling_size);
    return {buffer.data(), spelling.text().size()};
}

std::to_chars_result spell_to(char* first, char* last, std::int64_t value) noexcept
{
    const scratch_spelling spelling(value);
    const std::string_view text = spelling.text();
    if (static_cast<std::size_t>(last - first) < text.size())
        return {last, std::errc::value_too_large};
    if (!text.empty())  // first may be null when the range is empty
        std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

}  // namespace kuti

extern "C" size_t kuti_spell(int64_t value, char* buffer, size_t size) noexcept
{
    const kuti::scratch_spelling spelling(value);
    const std::string_view text = spelling.text();
    if (size != 0) {
        const std::size_t kept = std::min(text.size(), size - 1);
        text.copy(buffer, kept);
        buffer[kept] = '\0';
    }
    return text.size();
}
