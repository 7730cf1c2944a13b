// Cutting a regular file into chunks that worker threads spell on their
// own: the chunk and what becomes of it (a job), the reader that cuts the
// input at white space, and the two passes over a chunk. The threads that
// take the jobs through them are in worker_pool.hpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "input.hpp"
#include "kuti/kuti.hpp"
#include "output.hpp"
#include "stream.hpp"

namespace kuti {

// What the test seam counts.
enum class resource { thread, memory };

// Counts a thread start or a pool allocation with `seam`, if any, and throws
// what the system would throw if the seam makes this one fail.
void acquire(resource_failure* seam, resource what);

// One chunk of the input on its way from its read to its write.
struct chunk_job {
    explicit chunk_job(std::size_t chunk_size)
        : input(std::make_unique_for_overwrite<char[]>(chunk_size)),
          // At most one number for every two bytes, and one more place so
          // that the number reader may name the place after the last number.
          values(std::make_unique_for_overwrite<std::int64_t[]>(chunk_size / 2 + 2)),
          output_room(std::max(7 * chunk_size, output_buffer::longest_line)),
          output(std::make_unique_for_overwrite<char[]>(output_room))
    {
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
        output_size = 0;
        dropped = false;
    }

    std::unique_ptr<char[]> input;
    std::size_t text_size = 0;  // the chunk's bytes, at the start of `input`
    bool read_already = false;  // a long number, read while the chunk was cut
    std::unique_ptr<std::int64_t[]> values;
    std::size_t count = 0;  // numbers read
    input_buffer::found ending = input_buffer::found::end_of_input;  // what ended the reading
    bool read_to_end = true;  // the ending came after the chunk's last byte
    bool last = false;        // the last chunk of the input
    line_label label;         // of the line before the next one to spell
    std::size_t spelt = 0;    // values spelt so far
    std::size_t output_room;
    std::unique_ptr<char[]> output;
    std::size_t output_size = 0;
    std::uint64_t number = 0;  // its place among all the chunks of the run, from 0
    bool dropped = false;  // after the end of the run: neither spelt nor written
};

// What a chunk source does before a read that would wait: write out every
// line spelt so far. False when that write failed: then nothing more is read.
using wait_function = std::function<bool()>;

// Reads an input in chunks cut at white space, carrying partial tokens over
// from one chunk to the next. Never reads again after a read gave 0 bytes.
//
// An input whose reads may wait comes with `ready`, which says whether a
// read would return at once: a chunk then ends early, at the last white
// space of what came, rather than wait for the rest, and `before_waiting`
// is called before a read that would wait. Every number complete before
// such a read is then in a chunk already handed on, and its line written.
class chunk_source {
public:
    // Keeps a copy of `read`; its carry is pool memory, counted by `seam`.
    chunk_source(read_function read, std::size_t chunk_size, resource_failure* seam,
                 ready_function ready = {}, wait_function before_waiting = {});

    // Reads up to one chunk's worth of bytes into the carry; true when the
    // input ended within them (then they are all of it).
    bool read_first();

    // Whether read_first read a whole chunk: the input comes faster than a
    // chunk at a time.
    bool first_chunk_full() const { return carried == chunk_size; }

    // What read_first read, handed out again, then the rest of the input:
    // for an input too small to cut, or when no worker can start.
    read_function replay();

    // Fills `job` with the next chunk, or with a number longer than a chunk;
    // true when that is the last of the input.
    bool next_chunk(chunk_job& job);

    bool input_over() const { return over; }
    int read_error() const { return error; }

private:
    std::size_t fill(char* to, std::size_t filled);
    bool read_long_token(chunk_job& job, std::size_t filled);
    // One read; `waits` says it would wait, and so comes after before_waiting.
    io_result read_once(std::span<char> into, bool waits);

    bool would_wait() const { return ready && !ready(); }

    read_function read;
    std::size_t chunk_size;
    ready_function ready;
    wait_function before_waiting;
    std::unique_ptr<char[]> carry;
    std::size_t carried = 0;
    bool over = false;
    int error = 0;
};

// First pass: the chunk's numbers into its values, as the one-thread loop
// would read them, up to the end of the chunk or a token that is no number.
void read_numbers(chunk_job& job);

// Second pass: the lines of the values not yet spelt, after `job.label`,
// into the job's output, as many as surely fit.
void spell_numbers(chunk_job& job);

}  // namespace kuti
