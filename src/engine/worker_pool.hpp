// The worker pool: threads that spell an input in chunks, each chunk read,
// parsed and spelt by the worker that holds it.
//
// Thread model. Every worker, the calling thread of stream_speller::spell
// among them, owns one chunk job (chunks.hpp) and takes it round the same
// loop for as long as the input lasts:
//
//   1. read: under the reading lock, which one worker holds at a time, it
//      takes the next chunk of the input (chunk_source.hpp), cut at white
//      space, and gives it the next chunk number. From a regular file read
//      by position, the lock is held only to find where the chunk ends; the
//      worker reads the chunk's bytes after it, beside the others;
//   2. first pass: it reads the chunk's numbers into values;
//   3. label: in the chunk's labelling turn, once every earlier chunk has
//      been counted, the label before the chunk's first line is taken and
//      the running label moved on by the chunk's count;
//   4. second pass: it spells the values into the chunk's output;
//   5. write: in the chunk's writing turn (ordered_writer.hpp), once every
//      earlier chunk is written, the output is written.
//
// The labelling and the writing turns (in_order.hpp) go by chunk number,
// and their step is taken by whichever thread holds the chain: a worker whose chunk's turn has not
// come hands the chunk over and waits, and the thread that takes the step
// for the chunk before takes it for this one too. So each chain of turns
// goes on at the pace of running threads: a turn that waited for a sleeping
// thread to wake, tens of microseconds, would hold up every later one.
// Waiting threads watch for their turn, and for the reading lock, for a
// while before they sleep (watching.hpp); the program starts no more
// workers than it has cores.
//
// The run's end. Whether the run is over, and why, is held in one place, the
// pool's run_end (run_end.hpp): a token that is not a number, or a read of a
// chunk's bytes that failed, is recorded there in its chunk's labelling
// turn, a failed write in its chunk's writing turn. A later chunk reads it
// in its own turn of the same kind, which the turns order after the record:
// in its labelling turn, whether it comes after the token and is dropped;
// in its writing turn, whether writes have failed. The reader tests its
// flag, raised with either record, under the reading lock before every chunk:
// late at worst, so a few chunks more may be read and then dropped, but it
// stops reads that do not wait. Before a read that would wait, the reader
// first waits for the writing turn of the chunk it is about to read, and
// the flag is sure then. The pool reads the record once every turn of the
// input is taken, for the input's outcome.
//
// Where a thread blocks, and what ends each wait:
//
//   - the reading lock: ends when its holder's read returns. A read that
//     does not wait returns at once; a read that would wait is made only
//     after the next point, and only if the run is not over then.
//   - before a read that would wait (a pipe, a terminal), the reader waits
//     for the writing turn of the chunk it is about to read: every earlier
//     chunk is then written. It ends because those chunks are held by
//     workers that wait only on chunks before their own. Then the reader
//     tests run_end: once the run is over (a token that is not a number or
//     a failed write in any earlier chunk), nothing more is read, whatever
//     the timing.
//   - the read itself: ends when bytes come or the input ends.
//   - the labelling and the writing turns: a worker waits only for chunks
//     read before its own, which workers already hold and take on without
//     waiting for any later one: no cycle, so no deadlock. At most one
//     chunk per worker is held, so a slot per worker is enough.
//   - between inputs, the worker threads wait on the crew's value for the
//     number of the next input or for the pool to close; the calling thread
//     starts an input, works on it too, and waits there until every thread
//     is done with it, so every line is written when it returns.
//
// The bytes of a chunk are read, parsed and spelt by one thread, while they
// are in its caches.
//
// Memory is fixed when the pool starts: one job per worker, each the chunk,
// its values (sixteen bytes of digits for each number, and at most one
// number for every two bytes) and output room for seven times the chunk,
// about sixteen times the chunk in all: 1 MiB a worker with chunks of
// 64 KiB, whatever the number of workers, so that no chunk is cut so small
// that its turns cost more than its spelling. The reader's carry and
// read-ahead (chunk_source.hpp) come on top of it. An output that outgrows
// its room (only labels of many digits on tiny numbers do) is spelt on and
// written a room at a time in the writing turn.
//
// Resources. Every thread start and job allocation may be refused (a
// process or address-space limit): fewer jobs or threads mean fewer
// workers, and none at all means the one-thread loop on the calling thread.
// Nothing is tried again.
//
// Errors. A token that is not a number ends the run: its chunk is labelled
// and spelt up to it, every later chunk is dropped, and reading stops. A
// failed write stops every later write; reading stops, and the chunks in
// hand pass their turns unwritten. Both go through run_end, as above. A
// failed read ends the input as its end would, and its error is reported
// once the lines before it are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chunk_source.hpp"
#include "chunks.hpp"
#include "in_order.hpp"
#include "kuti/kuti.hpp"
#include "ordered_writer.hpp"
#include "output.hpp"
#include "run_end.hpp"
#include "stream_options.hpp"
#include "waitable.hpp"

namespace kuti {

class worker_pool {
public:
    worker_pool(const write_function& write, const stream_options& options);
    // Lets the worker threads go.
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // The bytes of input in one chunk: the options' size.
    std::size_t chunk_bytes() const { return chunk_size; }

    // Makes the jobs and starts the worker threads for up to `wanted`
    // workers, the calling thread among them, and no more than the pool's
    // count: those an earlier call made stay, and a later call with more
    // wanted adds to them. True when at least one thread runs beside the
    // calling thread. A thread that cannot start or a job that cannot be had
    // means fewer workers, and none is tried again, then or later.
    bool start(std::size_t wanted);

    // Spells the rest of `source`, its first chunk already read, on every
    // worker, and returns once every line is written; `label` is the label
    // before its first line and becomes that of its last.
    input_outcome spell_in_chunks(chunk_source& source, line_label& label);

    // Waits until every chunk before the one being read is written: what
    // the reader does before a read that would wait. Called by the holder
    // of the reading lock, or by the calling thread before the workers take
    // the input, when there is no writer yet. False when the run is over then: a write
    // failed or a token that is not a number was met, and nothing more may
    // be read.
    bool write_out_before_waiting()
    {
        if (writer == nullptr)
            return true;
        writer->wait_for_turn(chunks_read);
        return !end.over();
    }

private:
    struct crew_state {
        std::uint64_t input = 0;  // the number of the input to work on
        std::size_t done = 0;     // threads done with it
        bool closing = false;
    };

    void run_thread(chunk_job& job, std::uint64_t last_input);
    void work_on_input(chunk_job& job);
    bool read_chunk(chunk_job& job, chunk_source::pending_read& pending);
    void label_step(chunk_job& job);

    write_function write;
    std::size_t worker_count;
    std::size_t chunk_size;
    resource_failure* seam;
    bool refused = false;                          // a thread or a job could not be had
    std::vector<std::unique_ptr<chunk_job>> jobs;  // the calling thread's first
    run_end end;                                   // whether the run is over, and why
    std::unique_ptr<ordered_writer> writer;
    std::unique_ptr<in_order> labels;  // the labelling turns
    line_label running_label;          // of the last line labelled so far, in the turns
    waitable<crew_state> crew;
    // Set by the calling thread before the threads start on an input.
    std::uint64_t first_chunk = 0;  // the number of the input's first chunk
    line_label first_label;         // the label before its first line
    // The reading lock, whether it seems taken (for its watchers), and what
    // only its holder touches.
    std::mutex reading;
    std::atomic<bool> reading_taken = false;
    chunk_source* source = nullptr;
    bool reading_over = true;
    std::uint64_t chunks_read = 0;     // numbers the chunks, on across inputs
    std::vector<std::thread> threads;  // last: they stop before the rest goes
};

}  // namespace kuti
