// The program's stream engine: inputs read in turn as one run, each spelt by
// the one-thread loop (line_loop.hpp) or, from two threads on, in chunks by
// the worker pool (worker_pool.hpp).
#pragma once

#include <memory>

#include "kuti/kuti.hpp"
#include "output.hpp"
#include "stream_options.hpp"

namespace kuti {

class worker_pool;

// Spells the numbers of one input after another onto one output, as one run:
// the labels go on from one input to the next, and lines are written in large
// blocks, in input order whatever threads spell them.
class stream_speller {
public:
    explicit stream_speller(const write_function& write, const stream_options& options = {});
    // Writes the lines still pending, as flush() does, unless an exception
    // thrown since the speller was made is unwinding: spell() has written
    // what it could then, and a writer that threw is not called again.
    ~stream_speller();
    stream_speller(const stream_speller&) = delete;
    stream_speller& operator=(const stream_speller&) = delete;

    // Reads numbers with `read` and collects their lines until the input holds
    // no further number. The end of the input ends its last number: nothing
    // of it runs on into the next input. Every line spelt so far is written
    // before each read that may wait, and before a failed read is reported;
    // after a failed write nothing more is read. `kind` says how the reads
    // behave: a regular file, whose reads never wait, is spelt in chunks.
    // An input whose reads may wait is spelt in chunks too when
    // `ready` says whether a read would wait, as long as its first chunk
    // comes whole at once: then each chunk ends where the bytes that came
    // end, and every line is written before a read that would wait. When
    // spell returns, lines of the input may still wait in the output
    // buffer; after a read error they are all written.
    //
    // Throws std::bad_alloc when even the calling thread alone lacks memory,
    // and lets out what `read` or `write` throws. The lines spelt before are
    // written first, unless it was `write` that threw (or failed earlier):
    // a write that threw is never called again, as one that failed. From 2
    // threads on, `read`, `ready` and `write` run on the worker threads too,
    // and must not throw.
    //
    // A regular file may come `by_position` as well, with a read_at that
    // reads it by position: then the workers read their chunks at once, and
    // read_at alone is used, from the position where `read` would read on.
    // Its size, where given, chooses how many workers spell it.
    input_outcome spell(const read_function& read, input_kind kind = input_kind::may_wait,
                        const ready_function& ready = {}, const file_by_position& by_position = {});

    // Writes out the lines still pending; returns 0, or the write error, now
    // or from earlier.
    int flush();

private:
    input_outcome spell_input(const read_function& read, input_kind kind,
                              const ready_function& ready, const file_by_position& by_position);
    input_outcome spell_one_by_one(const read_function& read, input_kind kind);

    stream_options options;
    int exceptions_at_start;               // std::uncaught_exceptions() when made
    std::unique_ptr<worker_pool> workers;  // from 2 threads on
    output_buffer out;
    line_label label;  // the last line's label
};

}  // namespace kuti
