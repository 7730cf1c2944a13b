// The threads of the stream engine: workers that spell chunks of a regular
// file at once (the chunks and their two passes are in chunks.hpp), and a
// writer thread that puts every line out in order.
//
// Thread model. The thread that calls stream_speller::spell, the reader,
// cuts a regular file into chunks of a fixed size at white space: it reads a
// chunk's worth of bytes after the partial token carried over from the last
// chunk, and carries over everything after the last white space byte. Every
// chunk then starts where a number may start and ends where none goes on, so
// its numbers are read in it alone exactly as the one-thread loop reads
// them. A stretch with no white space in a whole chunk (a number longer than
// a chunk) is read by the reader itself with the one-thread number reader,
// and stands as a chunk of one number.
//
// A chunk is a job, taken from a fixed pool: its input, the values read
// from it and its output lines. The reader fills a free job and queues it
// for the workers and for the writer thread, in input order. Each worker
// takes the oldest job that is ready to be spelt, or else the next job to
// read, and never waits for another: reading a chunk's numbers into values
// is the first pass. The labels of a chunk's lines depend on how many
// numbers every earlier chunk holds, so the counts are added up in input
// order, under the lock, by whichever worker finds the next count known; a
// chunk whose first label is known is queued to be spelt from its values
// into its output (the second pass). The writer thread takes the jobs in
// input order as they are spelt, writes them, and gives them back to the
// pool; the reader, short of jobs, waits for half the pool at once. An
// output that outgrows its job's room (only labels of many digits on tiny
// numbers do) is finished by the writer, from the values, after writing the
// part that fits.
//
// Ownership: a job belongs to the reader while it is free or being filled,
// then to the one worker that took it, then to the writer thread; what the
// lock guards is only its state and the queues. Memory is the pool, fixed
// when the pipeline starts: two jobs per worker and one more, each the
// chunk, its values (at most one number for every two bytes) and output
// room for seven times the chunk, 768 KiB per job with chunks of 64 KiB,
// and never more than 4 MiB in all: from 3 workers on, the chunks are cut
// smaller so that the jobs fit. Chunks of 64 KiB rather than 32 halve the
// hand-overs between threads (about 5,000 futex calls for ten million
// numbers instead of 10,000).
//
// Resources. Every thread start and pool allocation may be refused (a
// process or address-space limit): a worker that cannot start, or a job
// that cannot be had, means fewer workers; no writer thread or no worker at
// all, and every input is spelt by the one-thread loop on the calling
// thread, which then also writes its blocks itself. Nothing is tried again.
//
// The one-thread loop uses the writer thread too, once its output fills a
// block: it hands whole blocks over and takes back empty ones, from a pool
// of three, so that its spelling overlaps the writes. Before a read that may
// wait it waits until the writer thread has written everything, as it
// would have written it itself.
//
// Errors. A token that is not a number ends the run: when the counts reach
// its chunk, every later chunk is dropped unwritten and the reader stops. A
// failed write stops the writer's writes for good; the reader stops reading,
// the workers finish the jobs they hold without spelling them, and every job
// still comes back to the pool, so that no thread waits for ever. A failed
// read ends the input as its end would, and its error is reported once the
// lines before it are out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "chunks.hpp"
#include "kuti/kuti.hpp"
#include "output.hpp"
#include "stream.hpp"

namespace kuti {

// The worker pool and the writer thread. As a block sink, it queues the
// full blocks of the one-thread loop for its writer thread, starting it at
// the first; partial blocks too once it runs. Where the writer thread cannot
// start, every block is written at once on the calling thread.
class pipeline final : public block_sink {
public:
    pipeline(const write_function& write, const stream_options& options);
    ~pipeline();
    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    int take(std::unique_ptr<char[]>& block, std::size_t size, bool full) override;
    int wait_until_written() override;

    // The bytes of input in one chunk: the options' size, or less when many
    // workers share the pool's fixed budget.
    std::size_t chunk_bytes() const { return chunk_size; }

    // Makes the pool and starts the workers and the writer thread, once;
    // true when at least one worker and the writer run, with jobs for them.
    // A thread that cannot start or a job that cannot be had means fewer
    // workers; none, and chunks are not spelt at all.
    bool start_workers();

    // Spells the rest of `source`, the first chunk already read, on the
    // workers; `label` is the label before its first line and becomes that
    // of its last.
    input_outcome spell_in_chunks(chunk_source& source, line_label& label);

private:
    struct write_item {
        std::unique_ptr<char[]> block;  // a block of the one-thread loop
        std::size_t size;
        chunk_job* job;  // or a chunk
    };

    bool start_writer();
    chunk_job& free_job();
    void submit(chunk_job& job);
    // Whom to wake once the lock is let go.
    struct wake_ups {
        bool writer = false;   // ready_to_write
        bool worker = false;   // work_queued
        bool reader = false;   // labels_known
        bool written = false;  // written
        bool any() const { return writer || worker || reader || written; }
    };
    void label_counted_jobs(wake_ups& wake);
    bool mark_spelt(chunk_job& job);
    void send(wake_ups& wake);
    input_outcome finish_input(const chunk_source& source, line_label& label);
    void run_worker();
    void run_writer();
    int write_job(chunk_job& job);
    bool release(write_item& item, int write_result);

    write_function write;
    std::size_t worker_count;
    std::size_t chunk_size;
    resource_failure* seam;
    bool writer_failed = false;   // the writer thread could not start
    bool workers_failed = false;  // nor any worker, or the pool could not be had
    std::vector<std::thread> workers;
    std::thread writer;

    std::mutex lock;
    std::condition_variable work_queued;     // for the workers
    std::condition_variable labels_known;    // for the reader
    std::condition_variable ready_to_write;  // for the writer thread
    std::condition_variable written;         // for the reader and wait_until_written()
    std::deque<chunk_job*> to_parse;
    std::deque<chunk_job*> to_label;
    // Filled by the workers: room for every job is made before they start,
    // so that no worker thread ever allocates.
    std::vector<chunk_job*> to_spell;
    std::deque<write_item> to_write;
    std::vector<std::unique_ptr<chunk_job>> jobs;
    std::vector<chunk_job*> free_jobs;
    std::vector<std::unique_ptr<char[]>> free_blocks;  // filled by the writer thread: room made first
    std::size_t blocks_made = 0;
    std::size_t jobs_wanted = 0;  // free jobs the reader waits for
    bool writing = false;        // the writer thread holds an item
    bool quitting = false;
    int write_error = 0;
    // The input being spelt in chunks.
    line_label running_label;    // of the last line of the chunks labelled so far
    std::size_t submitted = 0;   // chunks of this input queued
    std::size_t labelled = 0;    // and labelled (or dropped)
    bool stopped = false;          // a chunk with a token that is not a number is labelled
    bool stopped_at_end = false;   // and the input ended inside that token
};

}  // namespace kuti
