/* How kuti shows bytes that came from outside in the texts it writes for
 * people: a token that is not a number, a file's name, an option or its
 * value, a text handed to an SQL function. Printable ASCII stands as it is,
 * but for the double quote and the backslash; those two and every other
 * byte, NUL, control bytes, DEL and every byte from 0x80 on, are written
 * \xNN, with two upper-case hexadecimal digits. So the text is ASCII (valid
 * UTF-8 too), a terminal never receives a control byte from it, and it reads
 * back to exactly the bytes it stands for, between double quotes or not.
 *
 * Part of the library for the program and every door, but not of its
 * public interface: nothing here is exported from the shared library. Valid
 * C99 and C++. */
#ifndef KUTI_QUOTE_H
#define KUTI_QUOTE_H

#include <stddef.h>

/* The most bytes that kuti_quote_bytes writes for each byte it is given. */
#define KUTI_QUOTED_BYTE_SIZE 4

/* The most bytes that kuti_not_a_number_text writes for a token of `size`
 * bytes: the words, an offset of up to 20 digits, the quotes and the token
 * as kuti_quote_bytes shows it. */
#define KUTI_NOT_A_NUMBER_TEXT_SIZE(size) (64 + KUTI_QUOTED_BYTE_SIZE * (size))

#ifdef __cplusplus
extern "C" {
#endif

/* Writes bytes[0, size) as shown above at `to`, which has room for
 * KUTI_QUOTED_BYTE_SIZE * size bytes, and returns how many it wrote. No
 * terminating NUL is written. `bytes` and `to` may be NULL when `size` is
 * 0. */
size_t kuti_quote_bytes(const char *bytes, size_t size, char *to)
#ifdef __cplusplus
    noexcept
#endif
    ;

/* Writes at `to`, which has room for KUTI_NOT_A_NUMBER_TEXT_SIZE(size)
 * bytes, what every door says of a token that is not a number, after the
 * input's name where it has one: `not a number at byte offset <offset>:
 * "<token>"`, the offset in decimal and token[0, size) as kuti_quote_bytes
 * shows it; returns how many bytes it wrote. No terminating NUL, no line
 * feed. `token` may be NULL when `size` is 0. */
size_t kuti_not_a_number_text(unsigned long long offset, const char *token, size_t size, char *to)
#ifdef __cplusplus
    noexcept
#endif
    ;

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace kuti {

// `bytes` as kuti_quote_bytes shows them, as a new string.
inline std::string quoted(std::string_view bytes)
{
    std::string text(KUTI_QUOTED_BYTE_SIZE * bytes.size(), '\0');
    text.resize(kuti_quote_bytes(bytes.data(), bytes.size(), text.data()));
    return text;
}

// What kuti_not_a_number_text writes for a token at `offset`, as a new
// string.
inline std::string not_a_number_text(unsigned long long offset, std::string_view token)
{
    std::string text(KUTI_NOT_A_NUMBER_TEXT_SIZE(token.size()), '\0');
    text.resize(kuti_not_a_number_text(offset, token.data(), token.size(), text.data()));
    return text;
}

}  // namespace kuti
#endif

#endif
