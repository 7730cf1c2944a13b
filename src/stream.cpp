// The stream loop: one number at a time from the input, one line for each,
// with its label, the kuti split and the units below one kuti; or, from two
// threads on, the worker pool, for a regular file larger than a chunk and
// for a pipe whose first chunk comes whole.
#include "stream.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>

#include "chunk_source.hpp"
#include "input.hpp"
#include "resource_seam.hpp"
#include "units.hpp"
#include "worker_pool.hpp"

namespace kuti {
namespace {

stream_options usable(stream_options chosen)
{
    chosen.threads = std::max(chosen.threads, 1U);
    chosen.chunk_size = std::max<std::size_t>(chosen.chunk_size, 1);
    return chosen;
}

// The worker pool, from 2 threads on; none when even its own small record
// cannot be had.
std::unique_ptr<worker_pool> pool_for(const write_function& write, const stream_options& options)
{
    if (options.threads < 2)
        return nullptr;
    try {
        acquire(options.injected_failure, resource::memory);
        return std::make_unique<worker_pool>(write, options);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

stream_speller::stream_speller(const write_function& write, const stream_options& chosen)
    : options(usable(chosen)), exceptions_at_start(std::uncaught_exceptions()),
      workers(pool_for(write, options)), out(write)
{
}

stream_speller::~stream_speller()
{
    if (std::uncaught_exceptions() > exceptions_at_start)
        return;
    // A caller that did not flush still gets every line; a failure here has
    // no one left to hear of it.
    try {
        flush();
    } catch (...) {
    }
}

input_outcome stream_speller::spell(const read_function& read, input_kind kind,
                                    const ready_function& ready)
{
    try {
        return spell_input(read, kind, ready);
    } catch (...) {
        // The lines before a read that threw, or before memory ran out, are
        // still the reader's; a write that threw has marked the output
        // failed, and is not called again.
        try {
            flush();
        } catch (...) {
        }
        throw;
    }
}

input_outcome stream_speller::spell_input(const read_function& read, input_kind kind,
                                          const ready_function& ready)
{
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    const bool may_wait = kind == input_kind::may_wait;
    if (workers == nullptr || (may_wait && !ready))
        return spell_one_by_one(read, kind);
    std::optional<chunk_source> source;
    try {
        if (may_wait) {
            // Before a read that would wait, every line is written: those
            // of earlier inputs, and of the chunks before the one being read.
            source.emplace(read, workers->chunk_bytes(), options.injected_failure, ready, [this] {
                return out.write_out() == 0 && workers->write_out_before_waiting();
            });
        } else {
            source.emplace(read, workers->chunk_bytes(), options.injected_failure);
        }
    } catch (const std::bad_alloc&) {
        return spell_one_by_one(read, kind);
    }
    // An input of one chunk or less gains nothing from the workers, nor one
    // that comes slower than a chunk at a time; without them, what was read
    // is spelt here, and the rest of the input after it.
    if (source->read_first() || !source->first_chunk_full() || !workers->start())
        return spell_one_by_one(source->replay(), kind);
    if (out.write_out() != 0)  // the lines of earlier inputs go first
        return {input_outcome::ending::write_error, out.error};
    const input_outcome outcome = workers->spell_in_chunks(*source, label);
    if (outcome.end == input_outcome::ending::write_error)
        out.error = outcome.error;
    return outcome;
}

// One number at a time on this thread: every input that is not spelt in
// chunks.
input_outcome stream_speller::spell_one_by_one(const read_function& read, input_kind kind)
{
    // A read that may wait, for a person or a slow pipe, comes after every
    // line spelt so far is written out: each line shows as soon as its
    // number is complete. After a failed write the input ends here, unread.
    const read_function write_out_then_read = [this, &read](std::span<char> block) {
        if (out.write_out() != 0)
            return io_result{0, 0};
        return read(block);
    };
    input_buffer in(kind == input_kind::may_wait ? write_out_then_read : read);
    std::int64_t value = 0;
    input_buffer::found found = input_buffer::found::number;
    while (out.error == 0 && (found = in.next_number(value)) == input_buffer::found::number) {
        char* line = out.line_start();
        line = label.put_next(line);
        line = spell_value(value, line);
        line = put(line, '\n');
        out.line_end(line);
    }
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    if (in.error != 0) {
        // The lines before the failed read are out before it is reported.
        if (flush() != 0)
            return {input_outcome::ending::write_error, out.error};
        return {input_outcome::ending::read_error, in.error};
    }
    if (found == input_buffer::found::not_a_number)
        return {input_outcome::ending::not_a_number, 0};
    return {input_outcome::ending::end_of_input, 0};
}

int stream_speller::flush()
{
    return out.write_out();
}

// The library's call: the one-thread loop, which calls `read` and `write` on
// the caller's thread alone.
run_outcome spell_stream(const read_function& read, const write_function& write)
{
    stream_speller speller(write);
    const input_outcome outcome = speller.spell(read);
    if (const int error = speller.flush(); error != 0)
        return {run_outcome::ending::write_error, error};
    switch (outcome.end) {
    case input_outcome::ending::read_error:
        return {run_outcome::ending::read_error, outcome.error};
    case input_outcome::ending::write_error:
        return {run_outcome::ending::write_error, outcome.error};
    case input_outcome::ending::end_of_input:
    case input_outcome::ending::not_a_number:
        break;
    }
    return {run_outcome::ending::finished, 0};
}

}  // namespace kuti
