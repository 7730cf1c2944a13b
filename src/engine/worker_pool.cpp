// The worker pool; the thread model is described in worker_pool.hpp.
#include "worker_pool.hpp"

#include <algorithm>
#include <functional>
#include <new>
#include <system_error>

#include "resource_seam.hpp"
#include "watching.hpp"

namespace kuti {

namespace {

// More workers than this gain nothing on a stream that memory bandwidth
// limits.
constexpr std::size_t most_workers = 64;

}  // namespace

worker_pool::worker_pool(const write_function& write_to, const stream_options& options)
    : write(write_to), worker_count(std::clamp<std::size_t>(options.threads, 1, most_workers)),
      chunk_size(std::max<std::size_t>(options.chunk_size, 1)), seam(options.injected_failure)
{
}

worker_pool::~worker_pool()
{
    crew.change([](crew_state& now) { now.closing = true; });
    for (std::thread& thread : threads)
        thread.join();
}

bool worker_pool::start(std::size_t wanted)
{
    wanted = std::min(wanted, worker_count);
    if (refused || wanted <= std::max<std::size_t>(jobs.size(), 1))
        return !threads.empty();
    // Between inputs: a new thread waits for the input after this one.
    const std::uint64_t input_now = crew.wait_until([](const crew_state&) { return true; }).input;
    try {
        if (writer == nullptr) {
            // The turns for as many workers as may start, before any job.
            acquire(seam, resource::memory);
            writer = std::make_unique<ordered_writer>(write, worker_count, end);
            labels = std::make_unique<in_order>(worker_count,
                                                [this](chunk_job& job) { label_step(job); });
            jobs.reserve(worker_count);
            threads.reserve(worker_count - 1);
        }
        while (jobs.size() < wanted) {
            acquire(seam, resource::memory);
            jobs.push_back(std::make_unique<chunk_job>(chunk_size));
        }
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    try {
        while (threads.size() + 1 < jobs.size()) {
            chunk_job& job = *jobs[threads.size() + 1];
            acquire(seam, resource::thread);
            threads.emplace_back(&worker_pool::run_thread, this, std::ref(job), input_now);
        }
    } catch (const std::system_error&) {
        refused = true;
    }
    // Only the jobs of running workers are kept.
    jobs.resize(threads.empty() ? 0 : threads.size() + 1);
    return !threads.empty();
}

input_outcome worker_pool::spell_in_chunks(chunk_source& input, line_label& label)
{
    // No worker reads before the crew's change below.
    source = &input;
    reading_over = false;
    first_chunk = chunks_read;
    first_label = label;
    end.start_input();
    crew.change([](crew_state& now) {
        ++now.input;
        now.done = 0;
    });
    work_on_input(*jobs.front());
    crew.wait_until([this](const crew_state& now) { return now.done == threads.size(); });

    // Every chunk is written, or passed its turn (the first is always read):
    // the input's outcome, as the one-thread loop would have had it. That
    // stops at the first token that is no number, unless the input ended
    // inside it by a failed read.
    labels->wait_for(chunks_read);
    label = running_label;
    writer->wait_for_turn(chunks_read);
    if (const int error = end.write_error(); error != 0)
        return {input_outcome::ending::write_error, error};
    const int read_error = end.read_error() != 0 ? end.read_error() : input.read_error();
    if (end.ended_at_token() && !(end.token_at_input_end() && read_error != 0))
        return {input_outcome::ending::not_a_number, 0, end.ending_token()};
    if (read_error != 0)
        return {input_outcome::ending::read_error, read_error};
    return {input_outcome::ending::end_of_input, 0};
}

// A worker thread: one input after another, until the pool closes.
void worker_pool::run_thread(chunk_job& job, std::uint64_t last_input)
{
    for (;;) {
        const crew_state now = crew.wait_until([last_input](const crew_state& crew_now) {
            return crew_now.closing || crew_now.input != last_input;
        });
        if (now.closing)
            return;
        last_input = now.input;
        work_on_input(job);
        crew.change([](crew_state& crew_now) { ++crew_now.done; });
    }
}

// One worker's share of an input: chunk after chunk, each from its read to
// its write, until the input is over.
void worker_pool::work_on_input(chunk_job& job)
{
    chunk_source::pending_read pending;
    while (read_chunk(job, pending)) {
        job.failed_read = source->complete(job, pending);
        if (!job.read_already)
            read_numbers(job);
        labels->pass(job);
        if (!job.dropped)
            spell_numbers(job);
        writer->write_in_turn(job);
    }
}

// Under the reading lock: the next chunk into `job`; false when there is
// none, or when nothing more is wanted after a token that is no number or a
// failed write. The lock is watched for before a thread sleeps on it: it is
// held for a small read, and whichever running thread comes next takes it,
// where a lock handed in turn would wait for its next holder to be
// scheduled, on a machine whose other work has its core. The watchers look
// at `reading_taken` and try the lock only when it seems free: tries of a
// lock are writes, and many of them at once hold up the holder's release.
bool worker_pool::read_chunk(chunk_job& job, chunk_source::pending_read& pending)
{
    if (!watch_for([this] {
            return !reading_taken.load(std::memory_order_relaxed) && reading.try_lock();
        }))
        reading.lock();
    reading_taken.store(true, std::memory_order_relaxed);
    struct release_at_exit {
        worker_pool& pool;
        ~release_at_exit()
        {
            pool.reading_taken.store(false, std::memory_order_relaxed);
            pool.reading.unlock();
        }
    } held{*this};
    if (reading_over || end.over()) {
        reading_over = true;
        return false;
    }
    job.clear();
    job.number = chunks_read;
    reading_over = source->next_chunk(job, pending);
    ++chunks_read;
    return true;
}

// In the chunk's labelling turn: the label before its first line, unless an
// earlier chunk ended the run; then it is dropped. A chunk whose bytes could
// not all be read (`failed_read`, as chunk_source::complete says) ends the
// input.
void worker_pool::label_step(chunk_job& job)
{
    if (job.number == first_chunk)
        running_label = first_label;
    if (end.after_token(job.number)) {
        job.dropped = true;
        return;
    }
    job.label = running_label;
    running_label.advance_by(job.count);
    if (job.ending == input_buffer::found::not_a_number)
        end.stop_at_token(job.number, job.token, job.last && job.read_to_end);
    if (job.failed_read != 0)
        end.stop_at_failed_read(job.number, job.failed_read > 0 ? job.failed_read : 0);
}

}  // namespace kuti
