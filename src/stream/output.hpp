// The output side of the one-thread loop and of the program's engine: the
// label of each line, and the buffer that collects lines and hands them to
// the writer in large blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "kuti/kuti.hpp"
#include "units.hpp"

namespace kuti {

// The error code that a callback's exception stands for, while it is being
// handled: ENOMEM for std::bad_alloc, EIO for anything else. The one rule for
// every caller of `read` and `write` that turns an exception into a failure.
int code_of_current_exception() noexcept;

// The label of a line: its number right-aligned in three places, then a full
// stop ("  1.", " 42.", "1000."). It is kept as decimal text and counted up in
// place, which is cheaper than formatting the count for every line; the text
// has room for 23 digits, so no run can make it wrap. A new label stands for
// the line before the first, "  0.".
struct line_label {
    line_label();

    // Moves on to the next number, "  9." to " 10.", and writes the new
    // label at `to` with one fixed-size copy of `copy_size` bytes; returns
    // the end of the label.
    char* put_next(char* to);

    // Moves on by `numbers` numbers at once: the label of a chunk's last
    // line from that of the line before the chunk.
    void advance_by(std::uint64_t numbers);

    std::string_view text() const { return {chars.data(), size}; }

    // The bytes that put_next writes: the label and whatever follows it.
    static constexpr std::size_t copy_size = 24;

private:
    // put_next when the last digit is a 9: the digits carry.
    char* put_next_carrying(char* to);

    // The text from the first byte on, so that it is copied from a place
    // that never moves: its digits, then the full stop.
    static constexpr std::size_t most_digits = 23;
    std::array<char, most_digits + 1 + copy_size> chars;
    std::size_t size;  // of the text, the full stop's byte included
};

// How a door counts the lines that a run's writer took, from the bytes it
// took. Each line ends with a line feed: the lines in `bytes`, however they
// were cut, are their line feeds.
inline std::uint64_t lines_in(std::span<const char> bytes) noexcept
{
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// The same count for a run numbered from 1 on, whose writer takes whole
// lines: once it took `bytes`, the lines written so far are the number in
// the label of their last line (0 where there is none), found in a few
// bytes where counting the line feeds of every block takes its time.
inline std::uint64_t lines_through(std::span<const char> bytes) noexcept
{
    if (bytes.empty())
        return 0;
    const char* const end = bytes.data() + bytes.size();
    const char* start = end - 1;  // the last line feed
    while (start != bytes.data() && start[-1] != '\n')
        --start;
    while (start != end && *start == ' ')
        ++start;
    std::uint64_t label = 0;
    for (; start != end && *start >= '0' && *start <= '9'; ++start)
        label = label * 10 + static_cast<std::uint64_t>(*start - '0');
    return label;
}

// Nine lines in ten change the last digit alone. The text goes out as it
// stood, and the new digit is then written into the copy and the text alike:
// read back at once, a byte just written would hold up the copy until it
// reaches the cache, some ten cycles a line.
inline char* line_label::put_next(char* to)
{
    // Taken once: a byte stored at `to` might be `size` for all the
    // compiler knows.
    const std::size_t text_size = size;
    const char last = chars[text_size - 2];
    if (last == '9') [[unlikely]]
        return put_next_carrying(to);
    std::memcpy(to, chars.data(), copy_size);
    const char digit = static_cast<char>(last + 1);
    chars[text_size - 2] = digit;
    to[text_size - 2] = digit;
    return to + text_size;
}

// The line of `value` after `label`: the next label, the spelling and a line
// feed.
inline char* put_line(char* to, line_label& label, std::int64_t value)
{
    to = label.put_next(to);
    to = spell_value(value, to);
    return put(to, '\n');
}

// Collects the output lines and writes them in large blocks.
struct output_buffer {
    // Longest line: a label of 23 digits and the full stop (24), the longest
    // spelling (66) and the line feed: 91 bytes; the last fixed-size copy of
    // a fragment may reach 16 bytes beyond.
    static constexpr std::size_t longest_line = 128;
    static_assert(line_label::copy_size + longest_spelling_room + 1 <= longest_line);
    static constexpr std::size_t capacity = std::size_t{1} << 16;

    explicit output_buffer(write_function write);

    // Where the next line goes, with room for the longest line; a full
    // block is written first if needed.
    char* line_start()
    {
        if (cursor > last_line_start)
            write_out();
        return cursor;
    }

    // Takes the line that ends at `end`, which line_start() gave room for,
    // into the pending output.
    void line_end(char* end) { cursor = end; }

    // The last place where a line may start without a write first: a loop
    // may put lines from line_start() on, one after another, while each
    // starts at or before it, and then hand their end to line_end().
    char* last_line_room() const { return last_line_start; }

    // Writes everything pending: returns 0, or the write error, now or from
    // earlier. After a failed write `error` holds the reason and later
    // output is discarded. A writer that throws counts as failed, with
    // ENOMEM for std::bad_alloc and EIO for anything else, and the exception
    // goes on to the caller.
    int write_out();

    // Writes everything pending as write_out() does, but throws nothing: for
    // a destructor, or for an exception already on its way, which goes on.
    void write_out_without_throwing() noexcept;

    int error = 0;

private:
    write_function write;
    std::unique_ptr<char[]> storage;
    // Pointers rather than a count: a line costs one comparison to start and
    // one store to end.
    char* cursor;           // where the next line goes
    char* last_line_start;  // the last place with room for the longest line
};

}  // namespace kuti
