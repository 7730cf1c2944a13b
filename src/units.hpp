// kuti spells signed decimal integers in four units of the South Asian
// numbering: kuti (ten million), lakh (one hundred thousand), hajar (one
// thousand) and shata (one hundred). Each number read from standard input
// gives one numbered line, "  2. 6 kuti 17 lakh 34 hajar 9 shata 2" for the
// second number, 61734902.
//
// This header holds the unit table, the group printer and what the reading
// loop needs: the output buffer that collects the pieces of the lines, and the
// loop itself, fed by any reader and writer of bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform.hpp"

namespace kuti {

// The four units, largest first, as two parallel arrays addressed by row.
// Row 0 serves the reading loop for the kuti split; rows 1 to 3 serve
// print_lower_units.
struct unit_rows {
    std::array<std::int32_t, 4> divisor;
    std::array<std::string_view, 4> word;
};

inline constexpr unit_rows unit_table{
    {10'000'000, 100'000, 1'000, 100},
    {"kuti", "lakh", "hajar", "shata"},
};

inline constexpr std::size_t kuti_row = 0;

// Where the bytes come from and where they go: the platform's standard
// streams in the program, memory in the tests.
using read_function = std::function<io_result(std::span<char>)>;
using write_function = std::function<int(std::span<const char>)>;

// Collects the pieces of the output lines and hands them to a writer in large
// blocks. Room for a whole line is made before the line starts, so the pieces
// themselves go in unchecked.
struct output_buffer {
    // Longest line: a label of 20 digits and the full stop (21), a kuti count
    // of at most 922337203685 (" 9223372 lakh 99 hajar 9 shata 99", 33),
    // " kuti" (5), a remainder (" 99 lakh 99 hajar 9 shata 99", 28) and the
    // line feed: 88 bytes.
    static constexpr std::size_t longest_line = 128;
    static constexpr std::size_t capacity = std::size_t{1} << 16;

    explicit output_buffer(write_function writer);

    // Makes room for one more line, writing out what is pending if needed.
    void start_line()
    {
        if (capacity - used < longest_line)
            flush();
    }

    void put(char c) { storage[used++] = c; }

    void put(std::string_view text)
    {
        text.copy(&storage[used], text.size());
        used += text.size();
    }

    void put_decimal(std::uint64_t value);

    // "%3d.": the counter right-aligned in three places, then a full stop.
    void put_label(std::uint64_t counter);

    // Writes out everything pending. After a failed write `error` holds the
    // reason and later output is discarded.
    void flush();

    int error = 0;

private:
    write_function write;
    std::unique_ptr<char[]> storage;
    std::size_t used = 0;
};

// Writes the lakh, hajar and shata counts of `value`, each followed by its
// word, then what is left below one hundred: " 38 hajar 2 shata 15" for 38215.
// Counts and remainders of zero are left out, so zero and negative values
// write nothing. The lakh count has no upper bound of its own.
void print_lower_units(std::int64_t value, output_buffer& out);

// How a run ended: at the end of the input or the first token that is not a
// number (`finished`), or on an error of the reader or the writer.
struct run_outcome {
    enum class ending { finished, read_error, write_error };
    ending end;
    int error;
};

// Reads numbers with `read` and writes their lines with `write` until the
// input holds no further number.
run_outcome spell_stream(const read_function& read, const write_function& write);

// The program: spells standard input onto standard output, reports a failure
// on standard error, and returns the exit status.
int run_on_standard_streams();

}  // namespace kuti
