// The worker pool: threads that spell an input in chunks, each chunk from
// its read to its write on one thread.
//
// Thread model. Every worker, the calling thread of stream_speller::spell
// among them, owns one chunk job (chunks.hpp) and takes it round the same
// loop for as long as the input lasts:
//
//   1. read: in the reading turn, a plain lock that one worker holds at a
//      time, it takes the next chunk of the input, cut at white space, and
//      gives it the next chunk number; from a pipe, it first waits until
//      every earlier chunk is written whenever a read would wait;
//   2. first pass: it reads the chunk's numbers into values;
//   3. label: in the chunk's labelling turn, once every earlier chunk has
//      been counted, it takes the label before the chunk's first line and
//      moves the running label on by the chunk's count;
//   4. second pass: it spells the values into the chunk's output;
//   5. write: in the chunk's writing turn (ordered_writer.hpp), once every
//      earlier chunk is written, it writes the output.
//
// The labelling and writing turns (turns.hpp) hand a value from each chunk
// to the next, the running label and the write error, and each chunk number
// waits on a slot of its own, a waitable value (waitable.hpp), so that a
// turn ends by waking only the worker whose turn comes next. A worker waits
// only for chunks read before its own, which workers already hold and take
// on without waiting for any later one: no cycle, so no deadlock. At most one
// chunk per worker is held, so a slot per worker is enough. The bytes of a
// chunk are read, parsed, spelt and written by one thread, while they are in
// its caches, and the threads hand nothing over but the turns.
//
// Between inputs the worker threads wait on the crew's value: the number of
// the input to work on, how many threads are done with it, and whether the
// pool is closing. The calling thread starts an input, works on it too, and
// returns once every thread is done with it, so every line is written then.
//
// Memory is fixed when the pool starts: one job per worker, each the chunk,
// its values (at most one number for every two bytes) and output room for
// seven times the chunk, about twelve times the chunk in all, and never
// more than 4 MiB in all: many workers get smaller chunks. An output that
// outgrows its room (only labels of many digits on tiny numbers do) is
// spelt on and written a room at a time in the writing turn.
//
// Resources. Every thread start and job allocation may be refused (a
// process or address-space limit): fewer jobs or threads mean fewer
// workers, and none at all means the one-thread loop on the calling thread.
// Nothing is tried again.
//
// Errors. A token that is not a number ends the run: its chunk is labelled
// and spelt up to it, every later chunk is dropped, and reading stops. A
// failed write stops every later write; reading stops, and the chunks in
// hand pass their turns unwritten. Either sets a flag that the reading turn
// tests before each read. A failed read ends the input as its end would,
// and its error is reported once the lines before it are written.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chunks.hpp"
#include "kuti/kuti.hpp"
#include "ordered_writer.hpp"
#include "output.hpp"
#include "stream.hpp"
#include "turns.hpp"
#include "waitable.hpp"

namespace kuti {

class worker_pool {
public:
    worker_pool(const write_function& write, const stream_options& options);
    // Lets the worker threads go.
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // The bytes of input in one chunk: the options' size, or less when many
    // workers share the pool's fixed memory.
    std::size_t chunk_bytes() const { return chunk_size; }

    // Makes the jobs and starts the worker threads, once; true when at least
    // one thread runs beside the calling thread. A thread that cannot start
    // or a job that cannot be had means fewer workers.
    bool start();

    // Spells the rest of `source`, its first chunk already read, on every
    // worker, and returns once every line is written; `label` is the label
    // before its first line and becomes that of its last.
    input_outcome spell_in_chunks(chunk_source& source, line_label& label);

    // Waits until every chunk before the one being read is written: what
    // the reader does before a read that would wait. Called only by the
    // thread that reads. Returns 0, or the write error.
    int write_out_before_reading() { return writer != nullptr ? writer->wait_for_turn(chunks_read) : 0; }

private:
    struct labels_state {
        line_label label;             // of the last line labelled so far
        bool stopped = false;         // a chunk with a token that is not a number is labelled
        bool stopped_at_end = false;  // and the input ended inside that token
    };
    struct crew_state {
        std::uint64_t input = 0;  // the number of the input to work on
        std::size_t done = 0;     // threads done with it
        bool closing = false;
    };

    void run_thread(chunk_job& job);
    void work_on_input(chunk_job& job);
    bool read_chunk(chunk_job& job);
    void label_in_turn(chunk_job& job);

    write_function write;
    std::size_t worker_count;
    std::size_t chunk_size;
    resource_failure* seam;
    bool started = false;
    std::vector<std::unique_ptr<chunk_job>> jobs;  // the calling thread's first
    std::unique_ptr<ordered_writer> writer;
    std::unique_ptr<in_turn<labels_state>> labels;
    waitable<crew_state> crew;
    // Set by the calling thread before the threads start on an input.
    std::uint64_t first_chunk = 0;  // the number of the input's first chunk
    line_label first_label;         // the label before its first line
    // Reading stops after a token that is no number, or a failed write.
    std::atomic<bool> stop_reading = false;
    // The reading turn, and what only its holder touches.
    std::mutex reading;
    chunk_source* source = nullptr;
    bool reading_over = true;
    std::uint64_t chunks_read = 0;  // numbers the chunks, on across inputs
    std::vector<std::thread> threads;  // last: they stop before the rest goes
};

}  // namespace kuti
