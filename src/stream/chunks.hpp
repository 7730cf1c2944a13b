// A chunk of text that starts and ends at white space, on its way from its
// read to its write (a job), and the two passes over it: its numbers into
// values, then the values into lines. The program's engine cuts its inputs
// into such chunks and takes the jobs round its worker threads
// (engine/chunk_source.hpp, engine/worker_pool.hpp); the library reads the
// pieces of a larger input between their edges with the same passes
// (pieces.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include "input.hpp"
#include "kuti/kuti.hpp"
#include "output.hpp"

namespace kuti {

// A number of a chunk as the first pass leaves it for the second: its
// digits, as the usual numbers come (see detail::read_usual_number), which
// spell without a division; other numbers are made into digits too, but for
// those of sixteen digits or more, which are `long_value` in `digits`, never
// a number's digits, and their value in `value`.
struct chunk_value {
    decimal_value decimal;
    std::int64_t value;
};
inline constexpr std::uint64_t long_value = ~std::uint64_t{0};

// The chunk_value of a number that the general way read.
chunk_value chunk_value_of(std::int64_t value);

// Storage for values that is left uninitialised, as every value is written
// before it is read: a job's are half a megabyte, which zeroing would have
// each new job fault in page by page on the thread that makes it.
struct unset_values_delete {
    void operator()(chunk_value* values) const { ::operator delete[](values); }
};
using unset_values = std::unique_ptr<chunk_value[], unset_values_delete>;

inline unset_values make_unset_values(std::size_t count)
{
    // operator new[] makes the values, which need no constructor to be run.
    return unset_values(static_cast<chunk_value*>(::operator new[](count * sizeof(chunk_value))));
}

// One chunk of the input on its way from its read to its write. Its arrays
// are left uninitialised, as std::make_unique_for_overwrite leaves them,
// which the C++ library of the WebAssembly build lacks.
struct chunk_job {
    explicit chunk_job(std::size_t chunk_size)
        : input(new char[chunk_size]),
          // At most one number for every two bytes of each half of the
          // chunk (see read_numbers), and one more place for each half, so
          // that the number reader may name the place after its last number.
          values(make_unset_values(chunk_size / 2 + 2)),
          output_room(std::max(7 * chunk_size, output_buffer::longest_line)),
          output(new char[output_room])
    {
    }

    // The value of number `at` of the chunk.
    const chunk_value& value(std::size_t at) const
    {
        return at < first_region ? values[at] : values[second_region + (at - first_region)];
    }

    // Ready for the next chunk.
    void clear()
    {
        text_size = 0;
        read_already = false;
        count = 0;
        ending = input_buffer::found::end_of_input;
        read_to_end = true;
        last = false;
        spelt = 0;
        first_region = std::numeric_limits<std::size_t>::max();
        output_size = 0;
        dropped = false;
        failed_read = 0;
        token = {};
    }

    std::unique_ptr<char[]> input;
    std::size_t text_size = 0;  // the chunk's bytes, at the start of `input`
    bool read_already = false;  // a long number, read while the chunk was cut
    // The values of the numbers read: the first `first_region` at the start,
    // the others from `second_region` on (see read_numbers).
    unset_values values;
    std::size_t first_region = std::numeric_limits<std::size_t>::max();
    std::size_t second_region = 0;
    std::size_t count = 0;                                           // numbers read
    input_buffer::found ending = input_buffer::found::end_of_input;  // what ended the reading
    bool read_to_end = true;  // the ending came after the chunk's last byte
    bool last = false;        // the last chunk of the input
    line_label label;         // of the line before the next one to spell
    std::size_t spelt = 0;    // values spelt so far
    std::size_t output_room;
    std::unique_ptr<char[]> output;
    std::size_t output_size = 0;
    std::uint64_t start = 0;   // the offset of its first byte from the start of the input
    bad_token token;           // where the ending is not_a_number
    std::uint64_t number = 0;  // its place among all the chunks of the run, from 0
    bool dropped = false;      // after the end of the run: neither spelt nor written
    // The engine's: an error that cut its bytes short, -1 for an early end
    // of the input (a file cut shorter while it was read), else 0.
    int failed_read = 0;
};

// First pass: the chunk's numbers into its values, as the one-thread loop
// would read them, up to the end of the chunk or a token that is no number.
void read_numbers(chunk_job& job);

// Second pass: the lines of the values not yet spelt, after `job.label`,
// into the job's output, as many as surely fit.
void spell_numbers(chunk_job& job);

}  // namespace kuti
