// The one rule by which kuti shows outside bytes in its messages (quote.h).
#include "quote.h"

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
