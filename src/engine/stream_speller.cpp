// The program's stream engine: each input of the run spelt by the one-thread
// loop (line_loop.hpp) or, from two threads on, by the worker pool, for a
// regular file larger than a chunk and for a pipe whose first chunk comes
// whole.
#include "stream_speller.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>

#include "chunk_source.hpp"
#include "line_loop.hpp"
#include "resource_seam.hpp"
#include "worker_pool.hpp"

namespace kuti {
namespace {

stream_options usable(stream_options chosen)
{
    chosen.threads = std::max(chosen.threads, 1U);
    chosen.chunk_size = std::max<std::size_t>(chosen.chunk_size, 1);
    return chosen;
}

// The workers that a file of `size` bytes pays for. The calling thread
// starts them one after another, each about as long as spelling two chunks,
// while spelling the file takes the chunks' time shared among them: the time
// of c chunks on w workers is about c / w + 2w chunks' worth, least at w =
// sqrt(c / 2). The pool's own start and end cost a few chunks more, so a
// file of fewer than `fewest_chunks` is spelt on the calling thread. Measured
// on 15 cores: 1 MB (15 chunks) takes least on one thread, 2.5 MB (38) on
// about 4 workers, 10 MB (152) on about 9, and 90 MB (1,380) on all 15.
constexpr std::uint64_t fewest_chunks = 24;

std::size_t workers_for(std::uint64_t size, const stream_options& options)
{
    const std::uint64_t chunks = size / options.chunk_size;
    if (chunks < fewest_chunks)
        return 1;
    // The root by counting up, as far as the threads go: std::sqrt would
    // link the mathematics library, whose mapping a small address space
    // cannot spare.
    std::size_t workers = 1;
    while (workers < options.threads && 2 * (workers + 1) * (workers + 1) <= chunks)
        ++workers;
    return workers;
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
    out.write_out_without_throwing();
}

input_outcome stream_speller::spell(const read_function& read, input_kind kind,
                                    const ready_function& ready,
                                    const file_by_position& by_position)
{
    try {
        return spell_input(read, kind, ready, by_position);
    } catch (...) {
        // The lines before a read that threw, or before memory ran out, are
        // still the reader's; a write that threw has marked the output
        // failed, and is not called again.
        out.write_out_without_throwing();
        throw;
    }
}

input_outcome stream_speller::spell_input(const read_function& read, input_kind kind,
                                          const ready_function& ready,
                                          const file_by_position& by_position)
{
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    const bool may_wait = kind == input_kind::may_wait;
    const read_at_function& read_at = by_position.read_at;
    const std::size_t wanted = read_at && by_position.size ? workers_for(*by_position.size, options)
                                                           : std::size_t{options.threads};
    if (workers == nullptr || (may_wait && !ready) || wanted < 2)
        return spell_one_by_one(read, kind);
    std::optional<chunk_source> source;
    try {
        if (may_wait) {
            // Before a read that would wait, every line is written: those
            // of earlier inputs, and of the chunks before the one being read.
            source.emplace(read, workers->chunk_bytes(), options.injected_failure,
                           options.read_on_for_token, ready, [this] {
                               return out.write_out() == 0 && workers->write_out_before_waiting();
                           });
        } else if (read_at) {
            source.emplace(read_at, workers->chunk_bytes(), options.injected_failure,
                           options.read_on_for_token);
        } else {
            source.emplace(read, workers->chunk_bytes(), options.injected_failure,
                           options.read_on_for_token);
        }
    } catch (const std::bad_alloc&) {
        return spell_one_by_one(read, kind);
    }
    // An input of one chunk or less gains nothing from the workers, nor one
    // that comes slower than a chunk at a time; without them, what was read
    // is spelt here, and the rest of the input after it.
    if (source->read_first() || !source->first_chunk_full() || !workers->start(wanted))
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
    return spell_line_by_line(read, kind, out, label, options.read_on_for_token);
}

int stream_speller::flush()
{
    return out.write_out();
}

}  // namespace kuti
