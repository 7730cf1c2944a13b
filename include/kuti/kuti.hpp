// kuti: spells integers in four units of the South Asian numbering, kuti (ten
// million), lakh (one hundred thousand), hajar (one thousand) and shata (one
// hundred). 61734902 is "6 kuti 17 lakh 34 hajar 9 shata 2".
//
// The C++ interface of the library. Everything here is exact for every
// signed 64-bit value, allocates only where a function returns a std::string
// and in spell_stream, and is safe to call from any number of threads at
// once; what is marked noexcept throws nothing. The version macros of
// kuti/version.h come with it, as with kuti.h.
#pragma once

// C++20 or later: the interface is of std::span. Under an older standard
// (C++17 is GCC 12's default) the header stops at this one error rather than
// at the first use of std::span; kuti/kuti.h serves C and older C++.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201709L
#error "kuti/kuti.hpp needs C++20 or later: compile with -std=c++20 (or include kuti/kuti.h)"
#else

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kuti/api.h"
#include "kuti/version.h"

namespace kuti {

// The version of the library the program runs with, such as "1.2.0": the
// KUTI_VERSION_STRING of the library's own build, which may differ from the
// KUTI_VERSION_STRING of the headers the program was compiled with. The view
// is of a static text, valid as long as the program runs.
KUTI_API std::string_view version() noexcept;

// The longest text spell() and spell_to() give, in bytes:
// "9223371 lakh 99 hajar 9 shata 99 kuti 99 lakh 99 hajar 9 shata 99", the
// spelling of 9223371999999999999.
inline constexpr std::size_t max_spelling_size = 65;

// The value spelt in kuti, lakh, hajar and shata: "6 kuti 17 lakh 34 hajar 9
// shata 2" for 61734902, "1 lakh kuti" for 1000000000000 (the kuti count is
// spelt in the lower units, never split at kuti again). Counts of zero are
// left out, and the pieces are separated by single spaces, with none before
// the first or after the last.
//
// Zero and negative values give "", the empty text: their lines in the
// program carry the label alone.
KUTI_API std::string spell(std::int64_t value);

// The same text as spell(), written into the caller's `buffer` without
// allocating: returns the text as a view into the start of `buffer`. No
// terminating NUL is written, and the bytes of `buffer` past the text are
// unspecified: spell_to writes the whole buffer at once, which is faster than
// a copy of the text alone.
KUTI_API std::string_view spell_to(std::int64_t value,
                                   std::span<char, max_spelling_size> buffer) noexcept;

// The same text as spell(), written into [first, last) without allocating,
// as std::to_chars writes a number: returns `ptr` one past the text and `ec`
// std::errc() when it fits; otherwise `ptr` is `last`, `ec` is
// std::errc::value_too_large and the contents of the range are unspecified.
// No terminating NUL is written, and the bytes after the text are left as
// they were. The empty text of zero and negative values fits any range, even
// an empty one, where `first` and `last` may be null.
KUTI_API std::to_chars_result spell_to(char* first, char* last, std::int64_t value) noexcept;

// What one read gave: `bytes` bytes, or 0 bytes with `error` 0 at the end of
// the input, or 0 bytes with an error code (an errno value on POSIX systems)
// when the read failed.
struct io_result {
    std::size_t bytes;
    int error;
};

// A source of bytes: fills the start of the span it is handed, which is never
// empty, and says how much it filled, at most the span's size. It may wait
// for at least one byte; it is not called again after it gave 0 bytes.
using read_function = std::function<io_result(std::span<char>)>;

// A sink of bytes: takes all of the bytes it is handed and returns 0, or
// returns an error code when it could not. It is not called again after an
// error.
using write_function = std::function<int(std::span<const char>)>;

// How spell_stream() ended.
struct run_outcome {
    enum class ending {
        finished,     // the input ended, or a token that is not a number ended the run
        read_error,   // `read` failed; `error` holds its code
        write_error,  // `write` failed; `error` holds its code
    };
    ending end;
    int error;  // 0 when finished
};

// A token that is not a number, where it stopped a run: the offset of its
// first byte from the start of the input, and its first bytes, up to the
// white space or the end of the input after it, at most 40 of them.
struct bad_token {
    static constexpr std::size_t most_bytes = 40;
    std::uint64_t offset = 0;
    std::size_t size = 0;  // of `first_bytes` that hold the token, at most most_bytes
    std::array<char, most_bytes> first_bytes{};

    std::string_view text() const noexcept { return {first_bytes.data(), size}; }
};

// How spell_stream_report() ended: as spell_stream(), but telling the end of
// the input from a token that is not a number, and what that token was.
struct stream_report {
    enum class ending {
        end_of_input,  // nothing but white space was left
        not_a_number,  // `token` stopped the run
        read_error,    // `read` failed; `error` holds its code
        write_error,   // `write` failed; `error` holds its code
    };
    ending end = ending::end_of_input;
    int error = 0;    // 0 unless a read or a write failed
    bad_token token;  // for not_a_number; otherwise empty, at offset 0
};

// The program's whole job: reads signed decimal integers from `read` and
// writes to `write` one numbered line for each, "  2. 6 kuti 17 lakh 34 hajar
// 9 shata 2\n" for a second number 61734902.
//
// Numbers are separated by white space; each is one optional sign directly
// before one or more decimal digits, wrapping modulo 2^64 beyond the 64-bit
// range. The run ends at the end of the input or at the first place where no
// number can be read. The label is the number's position, right-aligned in
// three places and followed by a full stop; zero and negative values give the
// label alone.
//
// Lines go out in large blocks, and all lines spelt so far are written before
// every call of `read`, so a reader of the output never waits for a line whose
// number is complete. Memory stays the same whatever the size of the input.
// After a failed read, the lines of the numbers before it are written first.
// After a failed write, neither `read` nor `write` is called again.
//
// What `read` or `write` throws leaves spell_stream, and so does
// std::bad_alloc should memory run out. The lines of the numbers before it
// are written first, unless it was `write` that threw: a `write` that threw
// is never called again. `read` and `write` are called on the calling
// thread alone.
KUTI_API run_outcome spell_stream(const read_function& read, const write_function& write);

// spell_stream(), and how it ended: at the end of the input, or at a token
// that is not a number (its offset from the start of the input, counted in
// bytes from 0, and its first bytes). To show the token's first bytes the
// reader reads on past the place where the run stopped, until the white
// space after the token, the end of the input or the 40th byte; every line
// is written before. spell_stream's run_outcome keeps its size, which
// programs built against earlier versions of the library rely on; this is
// the call that tells more.
KUTI_API stream_report spell_stream_report(const read_function& read, const write_function& write);

}  // namespace kuti

#endif
