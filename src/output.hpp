// The output side of the stream engine: the label of each line, and the
// buffer that collects lines and hands them to the writer in large blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "kuti/kuti.hpp"
#include "units.hpp"

namespace kuti {

class pipeline;

// The label of a line: its number right-aligned in three places, then a full
// stop ("  1.", " 42.", "1000."). It is kept as decimal text and counted up in
// place, which is cheaper than formatting the count for every line; the text
// has room for 23 digits, so no run can make it wrap.
struct line_label {
    line_label();

    // Moves on to the next number: "  9." becomes " 10.".
    void advance();

    // Moves on by `numbers` numbers at once: the label of a chunk's last
    // line from that of the line before the chunk.
    void advance_by(std::uint64_t numbers);

    std::string_view text() const { return {&chars[first], last_digit + 2 - first}; }

    // The label and whatever follows it, `copy_size` bytes in all, so that the
    // label goes out with one fixed-size copy.
    static constexpr std::size_t copy_size = 24;
    const char* padded() const { return &chars[first]; }

private:
    static constexpr std::size_t last_digit = 22;  // the full stop follows
    std::array<char, last_digit + 1 + copy_size> chars;
    std::size_t first;  // where the label starts
};

inline void line_label::advance()
{
    std::size_t at = last_digit;
    while (chars[at] == '9')
        chars[at--] = '0';
    chars[at] = chars[at] == ' ' ? '1' : static_cast<char>(chars[at] + 1);
    if (at < first)
        first = at;
}

inline char* put(char* to, const line_label& label)
{
    std::memcpy(to, label.padded(), line_label::copy_size);
    return to + label.text().size();
}

// Collects the output lines and hands them to a writer in large blocks:
// the write function itself, on this thread, or the writer thread of a
// pipeline (see parallel.hpp), which takes the whole block and gives back an
// empty one.
struct output_buffer {
    // Longest line: a label of 23 digits and the full stop (24), the longest
    // spelling (66) and the line feed: 91 bytes; the last fixed-size copy of
    // a piece may reach 16 bytes beyond.
    static constexpr std::size_t longest_line = 128;
    static_assert(line_label::copy_size + longest_spelling_room + 1 <= longest_line);
    static constexpr std::size_t capacity = std::size_t{1} << 16;

    explicit output_buffer(write_function writer);

    // Where the next line goes, with room for the longest line; a full
    // block is handed on first if needed.
    char* line_start()
    {
        if (capacity - used < longest_line)
            hand_on(true);
        return &storage[used];
    }

    // Takes the line that ends at `end` into the pending output.
    void line_end(const char* end) { used = static_cast<std::size_t>(end - storage.get()); }

    // Hands on everything pending: to the writer thread once it runs, else
    // to the write function at once. After a failed write `error` holds the
    // reason and later output is discarded.
    void flush() { hand_on(false); }

    // Writes out everything pending, and waits until the writer thread, if
    // it runs, has written it too: before a read that may wait.
    void write_out();

    // Sends blocks through `writer_thread` from now on. A full block starts
    // its thread; until then, partial blocks are written here as before.
    void write_through(pipeline& writer_thread) { threads = &writer_thread; }

    int error = 0;

private:
    void hand_on(bool full);

    write_function write;
    std::unique_ptr<char[]> storage;
    std::size_t used = 0;
    pipeline* threads = nullptr;
};

}  // namespace kuti
