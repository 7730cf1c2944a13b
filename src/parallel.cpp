// The worker pool and the writer thread; the thread model is described in
// parallel.hpp.
#include "parallel.hpp"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace kuti {

namespace {

// The pool's memory, whatever the number of workers: many workers get
// smaller chunks. Each job takes about twelve times its chunk.
constexpr std::size_t pool_budget = std::size_t{4} << 20;
constexpr std::size_t job_bytes_per_chunk_byte = 12;
// More workers than this gain nothing on a stream that memory bandwidth
// limits, and would cut the chunks too small.
constexpr std::size_t most_workers = 64;

std::size_t chunk_within_budget(std::size_t wanted, std::size_t workers)
{
    const std::size_t jobs = 2 * workers + 1;
    return std::max<std::size_t>(std::min(wanted, pool_budget / (job_bytes_per_chunk_byte * jobs)), 1);
}

}  // namespace

pipeline::pipeline(const write_function& writer_function, const stream_options& options)
    : write(writer_function),
      worker_count(std::clamp<std::size_t>(options.threads, 1, most_workers)),
      chunk_size(chunk_within_budget(std::max<std::size_t>(options.chunk_size, 1), worker_count)),
      seam(options.injected_failure)
{
}

pipeline::~pipeline()
{
    {
        const std::lock_guard held(lock);
        quitting = true;
    }
    work_queued.notify_all();
    ready_to_write.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    if (writer.joinable())
        writer.join();
}

bool pipeline::start_writer()
{
    if (writer.joinable())
        return true;
    if (writer_failed)
        return false;
    try {
        acquire(seam, resource::memory);
        free_blocks.reserve(2);
        acquire(seam, resource::thread);
        writer = std::thread(&pipeline::run_writer, this);
        return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    writer_failed = true;
    return false;
}

// The pool and the workers, once: they stay for the next inputs. Two jobs
// for each worker and one more, so that the reader can fill jobs while the
// workers spell and the writer thread writes: one less left the workers
// idle between chunks, one more per worker did little more and its memory
// passed 3.7 MiB on two cores. With fewer jobs to be had, fewer workers.
bool pipeline::start_workers()
{
    if (!workers.empty())
        return true;
    if (workers_failed || !start_writer())
        return false;
    workers_failed = true;  // unless it all goes well below
    try {
        while (jobs.size() < 2 * worker_count + 1) {
            acquire(seam, resource::memory);
            jobs.push_back(std::make_unique<chunk_job>(chunk_size));
        }
    } catch (const std::bad_alloc&) {
        worker_count = std::min(worker_count, jobs.size() / 2);
    }
    try {
        acquire(seam, resource::memory);
        to_spell.reserve(jobs.size());
        while (workers.size() < worker_count) {
            acquire(seam, resource::thread);
            workers.emplace_back(&pipeline::run_worker, this);
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (workers.empty()) {
        jobs.clear();
        return false;
    }
    worker_count = workers.size();
    for (const std::unique_ptr<chunk_job>& job : jobs)
        free_jobs.push_back(job.get());
    workers_failed = false;
    return true;
}

int pipeline::take(std::unique_ptr<char[]>& block, std::size_t size, bool full)
{
    if (!writer.joinable() && (!full || !start_writer())) {
        // No writer thread: written here and now, as by a direct sink.
        if (write_error == 0)
            write_error = write(std::span<const char>(block.get(), size));
        return write_error;
    }
    std::unique_ptr<char[]> empty;
    // Three blocks in all: one filling, two for the writer thread; as few
    // as two if memory is short.
    if (blocks_made < 2) {
        try {
            acquire(seam, resource::memory);
            empty = std::make_unique_for_overwrite<char[]>(output_buffer::capacity);
            ++blocks_made;
        } catch (const std::bad_alloc&) {
            blocks_made = 2;
        }
    }
    std::unique_lock held(lock);
    if (write_error != 0)
        return write_error;
    to_write.push_back({std::move(block), size, nullptr});
    ready_to_write.notify_one();
    if (empty == nullptr) {
        written.wait(held, [this] { return !free_blocks.empty(); });
        empty = std::move(free_blocks.back());
        free_blocks.pop_back();
    }
    block = std::move(empty);
    return write_error;
}

int pipeline::wait_until_written()
{
    std::unique_lock held(lock);
    written.wait(held, [this] { return to_write.empty() && !writing; });
    return write_error;
}

input_outcome pipeline::spell_in_chunks(chunk_source& source, line_label& label)
{
    {
        const std::lock_guard held(lock);
        running_label = label;
        submitted = 0;
        labelled = 0;
        stopped = false;
        stopped_at_end = false;
    }
    for (bool last = false; !last;) {
        {
            // Nothing after a token that is no number, or a failed write,
            // is needed: read no further.
            const std::lock_guard held(lock);
            if (stopped || write_error != 0)
                break;
        }
        chunk_job& job = free_job();
        job.clear();
        last = source.next_chunk(job);
        submit(job);
    }
    return finish_input(source, label);
}

chunk_job& pipeline::free_job()
{
    std::unique_lock held(lock);
    if (free_jobs.empty()) {
        // As many jobs as there are workers at once: one wake-up for
        // several chunks. Every job comes back, whatever happens to the run.
        jobs_wanted = std::min(worker_count, jobs.size());
        written.wait(held, [this] { return free_jobs.size() >= jobs_wanted; });
        jobs_wanted = 0;
    }
    chunk_job* job = free_jobs.back();
    free_jobs.pop_back();
    return *job;
}

void pipeline::submit(chunk_job& job)
{
    {
        const std::lock_guard held(lock);
        job.at = chunk_job::state::queued;
        to_parse.push_back(&job);
        to_label.push_back(&job);
        to_write.push_back({nullptr, 0, &job});
        ++submitted;
    }
    work_queued.notify_one();
}

// Under the lock: gives the chunks whose counts are known, in input order,
// the label before their first line, and queues them to be spelt; drops
// every chunk after one with a token that is no number. Notes whom to wake.
void pipeline::label_counted_jobs(wake_ups& wake)
{
    std::size_t queued = 0;
    while (!to_label.empty() && to_label.front()->at == chunk_job::state::counted) {
        chunk_job& job = *to_label.front();
        to_label.pop_front();
        ++labelled;
        if (stopped || write_error != 0) {
            job.dropped = true;
            wake.writer = mark_spelt(job) || wake.writer;
            continue;
        }
        job.label = running_label;
        running_label.advance_by(job.count);
        if (job.ending == input_buffer::found::not_a_number) {
            stopped = true;
            stopped_at_end = job.last && job.read_to_end;
        }
        job.at = chunk_job::state::labelled;
        to_spell.push_back(&job);
        ++queued;
    }
    // The worker here takes one; the others may take the rest.
    wake.worker = wake.worker || queued > 1;
    wake.reader = wake.reader || labelled == submitted;
}

// Under the lock: the job is ready for the writer thread. The writer is
// woken when the next item to write is ready and so is the one after it, if
// there is one: two items a wake-up, half the sleeps of a writer whose
// writes take no time (into /dev/null). Every item queued becomes ready, so
// the writer is always woken in the end.
bool pipeline::mark_spelt(chunk_job& job)
{
    job.at = chunk_job::state::spelt;
    const auto ready = [](const write_item& item) {
        return item.job == nullptr || item.job->at == chunk_job::state::spelt;
    };
    const bool front_or_second =
        (!to_write.empty() && to_write.front().job == &job) ||
        (to_write.size() > 1 && to_write[1].job == &job);
    return front_or_second && ready(to_write.front()) && (to_write.size() == 1 || ready(to_write[1]));
}

// Wakes whom the work done under the lock calls for, after letting it go:
// a thread woken while the lock is held would only wait for it again.
void pipeline::send(wake_ups& wake)
{
    if (wake.writer)
        ready_to_write.notify_one();
    if (wake.worker)
        work_queued.notify_one();
    if (wake.reader)
        labels_known.notify_all();
    if (wake.written)
        written.notify_all();
    wake = {};
}

// Waits until every chunk of the input has its label, and says how the input
// ended, as the one-thread loop would have: at the first token that is no
// number, unless the input ended inside it by a failed read.
input_outcome pipeline::finish_input(const chunk_source& source, line_label& label)
{
    std::unique_lock held(lock);
    labels_known.wait(held, [this] { return labelled == submitted; });
    label = running_label;
    if (write_error != 0)
        return {input_outcome::ending::write_error, write_error};
    if (stopped && !(stopped_at_end && source.read_error() != 0))
        return {input_outcome::ending::not_a_number, 0};
    if (source.read_error() != 0) {
        // The lines before the failed read go out before it is reported.
        written.wait(held, [this] { return to_write.empty() && !writing; });
        if (write_error != 0)
            return {input_outcome::ending::write_error, write_error};
        return {input_outcome::ending::read_error, source.read_error()};
    }
    if (stopped)
        return {input_outcome::ending::not_a_number, 0};
    return {input_outcome::ending::end_of_input, 0};
}

// A worker: spells the oldest chunk that has its labels, or else reads the
// numbers of the next chunk. It never waits for a label: a chunk whose
// count completes the labels of later ones queues them for any worker.
void pipeline::run_worker()
{
    std::unique_lock held(lock);
    wake_ups wake;  // owed for the last item, sent once the lock is let go
    for (;;) {
        if (to_spell.empty() && to_parse.empty() && wake.any()) {
            held.unlock();
            send(wake);
            held.lock();
        }
        work_queued.wait(held, [this] { return quitting || !to_spell.empty() || !to_parse.empty(); });
        if (!to_spell.empty()) {
            chunk_job& job = *to_spell.front();
            to_spell.erase(to_spell.begin());
            const bool wanted = write_error == 0;
            held.unlock();
            send(wake);
            if (wanted)
                spell_numbers(job);
            held.lock();
            job.dropped = !wanted;
            wake.writer = mark_spelt(job);
        } else if (!to_parse.empty()) {
            chunk_job& job = *to_parse.front();
            to_parse.pop_front();
            held.unlock();
            send(wake);
            if (!job.read_already)
                read_numbers(job);
            held.lock();
            job.at = chunk_job::state::counted;
            label_counted_jobs(wake);
        } else {
            held.unlock();
            send(wake);
            return;
        }
    }
}

// The writer thread: writes the items in order, each as soon as it is ready.
void pipeline::run_writer()
{
    std::unique_lock held(lock);
    wake_ups wake;
    for (;;) {
        if (wake.any() && !(!to_write.empty() && (to_write.front().job == nullptr ||
                                                  to_write.front().job->at == chunk_job::state::spelt))) {
            held.unlock();
            send(wake);
            held.lock();
        }
        ready_to_write.wait(held, [this] {
            if (to_write.empty())
                return quitting;
            const chunk_job* job = to_write.front().job;
            return job == nullptr || job->at == chunk_job::state::spelt;
        });
        if (to_write.empty()) {
            held.unlock();
            send(wake);
            return;
        }
        write_item item = std::move(to_write.front());
        to_write.pop_front();
        writing = true;
        const bool wanted = write_error == 0 && (item.job == nullptr || !item.job->dropped);
        held.unlock();
        send(wake);
        int result = 0;
        if (wanted) {
            result = item.job != nullptr ? write_job(*item.job)
                                         : write(std::span<const char>(item.block.get(), item.size));
        }
        held.lock();
        wake.written = release(item, result);
    }
}

// Writes a spelt chunk; an output that did not fit its room is spelt on here,
// from the values, and written a room at a time.
int pipeline::write_job(chunk_job& job)
{
    for (;;) {
        if (job.output_size != 0) {
            if (const int error = write(std::span<const char>(job.output.get(), job.output_size));
                error != 0)
                return error;
        }
        if (job.spelt == job.count)
            return 0;
        spell_numbers(job);
    }
}

// Under the lock: the item's job or block back to its pool. The reader is
// woken when it has what it waits for: a block, enough jobs, or an empty
// queue.
bool pipeline::release(write_item& item, int write_result)
{
    if (write_error == 0)
        write_error = write_result;
    writing = false;
    bool wanted = to_write.empty() || item.job == nullptr;
    if (item.job != nullptr) {
        item.job->at = chunk_job::state::free;
        free_jobs.push_back(item.job);
        wanted = wanted || (jobs_wanted != 0 && free_jobs.size() >= jobs_wanted);
    } else {
        free_blocks.push_back(std::move(item.block));
    }
    return wanted;
}

}  // namespace kuti
