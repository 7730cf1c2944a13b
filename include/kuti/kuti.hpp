// kuti: spells integers in four units of the South Asian numbering, kuti (ten
// million), lakh (one hundred thousand), hajar (one thousand) and shata (one
// hundred). 61734902 is "6 kuti 17 lakh 34 hajar 9 shata 2".
//
// The C++ interface of the library. Everything here is exact for every
// signed 64-bit value, allocates only where a function returns a std::string,
// in spell_stream and spell_stream_report, and in survey_piece and
// spell_piece (a job of about 1 MiB for each call on a piece of 64 KiB or
// more, less for a smaller one), and is safe to call from any number of
// threads at once; what is marked noexcept throws nothing. The version macros of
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

// Pieces of a larger input. A text of numbers may be cut into pieces
// anywhere, even inside a number or a run of white space, and each piece
// spelt on its own (on other threads, in other processes or on other
// machines) into the lines that spell_stream() writes for that stretch of the
// whole. Each pass needs one piece's bytes alone, and memory that does not
// grow with the size of the piece beyond the piece itself; a number of any
// length may span any number of pieces. Three calls:
//
//  1. survey_piece() of every piece, in any order: what the piece holds,
//     whatever came before it, in a few numbers (piece_survey).
//  2. after_piece(), once for each piece in their order, from the
//     piece_boundary{} of the start of the input: the place between one
//     piece and the next, which tells the piece after it what came before.
//  3. spell_piece() of every piece, in any order, with the boundary before
//     it: the piece's lines.
//
// A number's line belongs to the piece in which the number ends: the piece
// of the byte after its last digit, or the last piece for a number at the
// very end of the input. The lines of the pieces, joined in their order, are
// byte for byte those of spell_stream() over the whole input, and the
// boundary after the last piece tells how many there are and where a token
// that is not a number ended the run.
//
// after_piece() and spell_piece() refuse, with std::invalid_argument and
// before they write anything, a survey or a boundary that no piece of any
// input could give: a reading outside the four, more lead digits than bytes,
// a lead value with more digits than that, more numbers or lines than the
// bytes can hold, a sign or a token offset outside the piece or after the
// boundary, or a piece that would take the offset past 2^64 bytes. What they
// cannot tell is whether the survey is that of the piece, the boundary the
// one before it, and `last` true for the last piece alone: those are the
// caller's to keep.

// Where the reading stands at a place in the input.
enum class piece_reading : std::uint8_t {
    between,  // between numbers: at the start, or after white space or a number that ended
    sign,     // after a sign, with no digit yet
    digits,   // in a number's digits, which may go on
    stopped,  // the run has ended at a token that is not a number
};

// What one piece holds, from survey_piece(). Plain numbers, to be sent where
// the pieces are joined: the piece's first digits, which may go on a number
// from the pieces before, and how the bytes after them read on their own.
struct piece_survey {
    std::uint64_t size = 0;         // the piece's bytes
    std::uint64_t lead_digits = 0;  // how many digits it starts with, 0 to `size`
    std::uint64_t lead_value = 0;   // their value, modulo 2^64
    // The bytes after the lead digits, read from between numbers, as they
    // read after a number that ended there or after white space:
    std::uint64_t numbers = 0;                       // the numbers that end in them
    piece_reading reading = piece_reading::between;  // the reading at the piece's end
    bool negative = false;                           // sign or digits: after a minus sign
    std::uint64_t magnitude = 0;                     // digits: the digits so far, modulo 2^64
    std::uint64_t offset = 0;  // sign: the sign's offset in the piece; stopped: the token's
};

// The reading at the place between two pieces (or before the first, or after
// the last), from after_piece(). The boundary of the start of the input is
// piece_boundary{}.
struct piece_boundary {
    std::uint64_t offset = 0;  // of the place, in bytes from the start of the input
    std::uint64_t lines = 0;   // the lines of the numbers that ended before it
    piece_reading reading = piece_reading::between;
    bool negative = false;           // sign or digits: after a minus sign
    std::uint64_t magnitude = 0;     // digits: the digits so far, modulo 2^64
    std::uint64_t token_offset = 0;  // sign: the sign's offset; stopped: the token's
};

// The first pass over one piece: what it holds, whatever comes before it.
// Reads nothing but `piece`, and allocates a fixed amount of memory (a
// std::bad_alloc leaves it where memory runs out).
KUTI_API piece_survey survey_piece(std::span<const char> piece);

// The join: the boundary after a piece, from the boundary `before` it and
// its survey. With `last`, the input ends with this piece: a number in
// digits at its end is complete, and a sign there is a token that is not a
// number. The boundary after the last piece then reads `between`, the input
// having ended, or `stopped`, with the offset of the token that ended the
// run, and counts every line in `lines`. Throws std::invalid_argument for a
// survey or a boundary that no piece could give (see above).
KUTI_API piece_boundary after_piece(const piece_boundary& before, const piece_survey& piece,
                                    bool last);

// What spell_piece() wrote: its lines, all of them unless `write` failed, and
// the write's error code, or 0.
struct piece_lines {
    std::uint64_t lines;
    int error;
};

// The second pass over one piece: writes to `write` the lines of the numbers
// that end in `piece`, labelled on from `before.lines`, where `before` is the
// boundary before the piece that after_piece() gave and `last` says, as
// there, that the input ends with this piece. Writes nothing where `before`
// reads `stopped`, and nothing past a token that is not a number. The lines
// go out in large blocks; after a failed write, `write` is not called again.
// What `write` throws leaves spell_piece, as does std::bad_alloc, and
// std::invalid_argument, before anything is written, for a boundary that no
// piece could give or a piece that would take the offset past 2^64 (see
// above).
KUTI_API piece_lines spell_piece(std::span<const char> piece, const piece_boundary& before,
                                 bool last, const write_function& write);

}  // namespace kuti

#endif
