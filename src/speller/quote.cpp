// The one rule by which kuti shows outside bytes in its messages, and the
// one message for a token that is not a number (quote.h).
#include "quote.h"

#include <charconv>
#include <string_view>

extern "C" std::size_t kuti_quote_bytes(const char* bytes, std::size_t size, char* to) noexcept
{
    constexpr std::string_view hex = "0123456789ABCDEF";
    char* const start = to;
    for (std::size_t at = 0; at < size; ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            *to++ = static_cast<char>(byte);
        } else {
            *to++ = '\\';
            *to++ = 'x';
            *to++ = hex[byte >> 4];
            *to++ = hex[byte & 0xF];
        }
    }
    return static_cast<std::size_t>(to - start);
}

extern "C" std::size_t kuti_not_a_number_text(unsigned long long offset, const char* token,
                                              std::size_t size, char* to) noexcept
{
    constexpr std::string_view words = "not a number at byte offset ";
    char* at = words.copy(to, words.size()) + to;
    // 20 digits are the most an unsigned 64-bit offset has.
    at = std::to_chars(at, at + 20, offset).ptr;
    *at++ = ':';
    *at++ = ' ';
    *at++ = '"';
    at += kuti_quote_bytes(token, size, at);
    *at++ = '"';
    return static_cast<std::size_t>(at - to);
}
