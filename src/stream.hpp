// The stream engine: the loop that reads numbers and writes their lines, for
// one input or for several read in turn as one run.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "kuti/kuti.hpp"
#include "output.hpp"

namespace kuti {

class worker_pool;

// How the spelling of one input ended.
struct input_outcome {
    enum class ending {
        end_of_input,  // nothing but white space was left
        not_a_number,  // a token that is not a number: the run is over
        read_error,    // `error` holds the reader's code
        write_error,   // `error` holds the writer's code; nothing more is written
    };
    ending end;
    int error;
};

// What an input's reads may do: wait for bytes (a terminal, a pipe), or give
// full blocks at once to the end (a regular file).
enum class input_kind { may_wait, regular_file };

// Whether a read of an input whose reads may wait would return at once,
// with bytes or at the end, rather than wait.
using ready_function = std::function<bool()>;

// A test seam: counts the thread starts and pool allocations of a
// stream_speller, and makes the one numbered `fail_at` (from 1; 0 for none),
// and with `every_later` all after it too, fail as the system would refuse
// it.
struct resource_failure {
    std::size_t fail_at = 0;
    bool every_later = false;
    std::size_t counted = 0;
};

// How many threads a stream_speller may use. The defaults spell on the
// calling thread alone.
struct stream_options {
    // The threads to keep busy, the calling thread among them; 0 counts as
    // 1. From 2 on, a regular file larger than a chunk is spelt in chunks by
    // this many workers (see worker_pool.hpp). A thread that cannot start,
    // or pool memory that cannot be had, means fewer workers, down to the
    // calling thread alone.
    unsigned threads = 1;
    // The most bytes of input in one chunk: the unit of work of the workers,
    // and of the memory they need (twelve times this per worker). The pool
    // stays within a fixed budget: many workers get smaller chunks. Tests
    // make it tiny so that chunks are cut everywhere; 0 counts as 1.
    std::size_t chunk_size = std::size_t{1} << 16;
    resource_failure* injected_failure = nullptr;
};

// Spells the numbers of one input after another onto one output, as one run:
// the labels go on from one input to the next, and lines are written in large
// blocks, in input order whatever threads spell them.
class stream_speller {
public:
    explicit stream_speller(const write_function& write, const stream_options& options = {});
    // Writes the lines still pending, as flush() does.
    ~stream_speller();
    stream_speller(const stream_speller&) = delete;
    stream_speller& operator=(const stream_speller&) = delete;

    // Reads numbers with `read` and collects their lines until the input holds
    // no further number. The end of the input ends its last number: nothing
    // of it runs on into the next input. Every line spelt so far is written
    // before each read that may wait, and before a failed read is reported;
    // after a failed write nothing more is read. `kind` says how the reads
    // behave: only a regular file is spelt in chunks, as its reads never
    // wait. An input whose reads may wait is spelt in chunks too when
    // `ready` says whether a read would wait, as long as its first chunk
    // comes whole at once: then each chunk ends where the bytes that came
    // end, and every line is written before a read that would wait. When
    // spell returns, lines of the input may still wait in the output
    // buffer; after a read error they are all written.
    // Throws std::bad_alloc when even the calling thread alone lacks memory;
    // the lines spelt before are still written.
    input_outcome spell(const read_function& read, input_kind kind = input_kind::may_wait,
                        const ready_function& ready = {});

    // Writes out the lines still pending; returns 0, or the write error, now
    // or from earlier.
    int flush();

private:
    input_outcome spell_one_by_one(const read_function& read, input_kind kind);

    stream_options options;
    std::unique_ptr<worker_pool> workers;  // from 2 threads on
    output_buffer out;
    line_label label;  // the last line's label
};

}  // namespace kuti
