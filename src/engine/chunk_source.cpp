// The chunk reader.
#include "chunk_source.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "input.hpp"

namespace kuti {

namespace {

// An input whose reads may wait is read up to this many chunks at a time.
// A pipe's writer that runs ahead of kuti keeps the pipe full, and each read
// that makes room wakes it, to take a core from the workers until it has
// filled the pipe again; from a full pipe of 1 MiB, reads of a chunk would
// wake it sixteen times as often, and with it the workers that wait on
// the one it interrupted.
constexpr std::size_t read_ahead_chunks = 16;

// The bytes read before a chunk's end to find its last white space, when a
// file is read by position: more than almost every token.
constexpr std::size_t end_probe_bytes = 256;

// Reads `into` whole from `offset`, unless the input ends or fails first.
io_result read_whole_at(const read_at_function& read_at, std::span<char> into, std::uint64_t offset)
{
    std::size_t filled = 0;
    while (filled < into.size()) {
        const io_result got = read_at(into.subspan(filled), offset + filled);
        if (got.bytes == 0)
            return {filled, got.error};
        filled += got.bytes;
    }
    return {filled, 0};
}

std::unique_ptr<char[]> carry_for(std::size_t size, resource_failure* seam)
{
    acquire(seam, resource::memory);
    return std::make_unique_for_overwrite<char[]>(size);
}

}  // namespace

chunk_source::chunk_source(read_function reader, std::size_t size, resource_failure* seam,
                           bool read_on_for_bad_token, ready_function probe,
                           write_out_function write_out)
    : read(std::move(reader)), chunk_size(size), ready(std::move(probe)),
      write_out_before_waiting(std::move(write_out)), carry(carry_for(size, seam)),
      ahead_size(ready != nullptr ? read_ahead_chunks * size : 0),
      ahead(ready != nullptr ? carry_for(ahead_size, seam) : nullptr),
      read_on_for_token(read_on_for_bad_token)
{
}

chunk_source::chunk_source(read_at_function positional, std::size_t size, resource_failure* seam,
                           bool read_on_for_bad_token)
    : chunk_source(
          [this](std::span<char> into) {
              const io_result got = read_at(into, position);
              position += got.bytes;
              return got;
          },
          size, seam, read_on_for_bad_token)
{
    read_at = std::move(positional);
}

io_result chunk_source::read_on(std::span<char> into)
{
    if (ahead_left.empty())
        return read_once(into, would_wait());
    const std::size_t size = std::min(into.size(), ahead_left.size());
    std::memcpy(into.data(), ahead_left.data(), size);
    ahead_left = ahead_left.subspan(size);
    return {size, 0};
}

io_result chunk_source::read_once(std::span<char> into, bool waits)
{
    if (over)
        return {0, error};
    if (waits && write_out_before_waiting && !write_out_before_waiting()) {
        over = true;  // the run is over: the input ends here, unread
        return {0, 0};
    }
    const io_result got = read(into);
    if (got.bytes == 0) {
        over = true;
        error = got.error;
    }
    return got;
}

// Reads on into `to`, which holds `filled` bytes, until it holds a chunk or
// the input is over; returns how much it holds.
std::size_t chunk_source::fill(char* to, std::size_t filled)
{
    while (filled < chunk_size) {
        const std::span<char> room(to + filled, chunk_size - filled);
        if (!ahead_left.empty()) {
            filled += read_on(room).bytes;
            continue;
        }
        if (over)
            break;
        // Bytes that have come are not kept waiting for more.
        const bool waits = would_wait();
        if (waits && filled != 0)
            break;
        if (ahead == nullptr) {
            filled += read_once(room, waits).bytes;
        } else {
            const io_result got = read_once(std::span<char>(ahead.get(), ahead_size), waits);
            ahead_left = std::span<const char>(ahead.get(), got.bytes);
        }
    }
    return filled;
}

bool chunk_source::read_first()
{
    carried = fill(carry.get(), carried);
    return over;
}

read_function chunk_source::replay()
{
    return [this, at = std::size_t{0}](std::span<char> into) mutable {
        if (at == carried)
            return read_on(into);
        const std::size_t size = std::min(into.size(), carried - at);
        std::memcpy(into.data(), carry.get() + at, size);
        at += size;
        return io_result{size, 0};
    };
}

bool chunk_source::next_chunk(chunk_job& job, pending_read& pending)
{
    pending = {};
    if (read_at && claim_chunk(job, pending))
        return false;
    char* const text = job.input.get();
    std::memcpy(text, carry.get(), carried);
    const std::size_t filled = fill(text, carried);
    carried = 0;
    job.start = handed_out;
    if (over) {
        job.text_size = filled;
        job.last = true;
        handed_out += filled;
        return true;
    }
    // Cut after the last white space: no number runs on across it.
    std::size_t cut = filled;
    while (cut != 0 && !detail::is_space(text[cut - 1]))
        --cut;
    if (cut == 0)
        return read_long_token(job, filled);
    carried = filled - cut;
    std::memcpy(carry.get(), text + cut, carried);
    job.text_size = cut;
    handed_out += cut;
    return false;
}

bool chunk_source::claim_chunk(chunk_job& job, pending_read& pending)
{
    if (over || carried >= chunk_size)
        return false;
    const std::size_t wanted = chunk_size - carried;
    const std::size_t probed = std::min(wanted, end_probe_bytes);
    char probe[end_probe_bytes];
    const std::uint64_t probe_at = position + (wanted - probed);
    if (read_whole_at(read_at, std::span<char>(probe, probed), probe_at).bytes != probed)
        return false;  // the end of the file, or a failure: read as usual
    std::size_t cut = probed;
    while (cut != 0 && !detail::is_space(probe[cut - 1]))
        --cut;
    if (cut == 0)
        return false;  // a long token
    const std::size_t from_file = wanted - probed + cut;
    std::memcpy(job.input.get(), carry.get(), carried);
    pending = {position, carried, from_file};
    job.start = handed_out;
    job.text_size = carried + from_file;
    handed_out += job.text_size;
    position += from_file;
    carried = 0;
    return true;
}

int chunk_source::complete(chunk_job& job, const pending_read& pending) const
{
    if (pending.size == 0)
        return 0;
    const io_result got = read_whole_at(
        read_at, std::span<char>(job.input.get() + pending.at, pending.size), pending.offset);
    if (got.bytes == pending.size)
        return 0;
    job.text_size = pending.at + got.bytes;
    job.last = true;
    return got.error != 0 ? got.error : -1;
}

// A whole chunk without white space: a number longer than a chunk, or a
// token that is none. The one-thread number reader reads it, on as far as
// its digits go, with the carry as its block; what it leaves unread is the
// next carry. The number stands as a chunk of its own.
bool chunk_source::read_long_token(chunk_job& job, std::size_t filled)
{
    std::span<const char> replayed(job.input.get(), filled);
    const read_function reader = [this, &replayed](std::span<char> into) {
        if (replayed.empty())
            return read_on(into);
        const std::size_t size = std::min(into.size(), replayed.size());
        std::memcpy(into.data(), replayed.data(), size);
        replayed = replayed.subspan(size);
        return io_result{size, 0};
    };
    input_buffer in(reader, std::span<char>(carry.get(), chunk_size));
    std::int64_t value = 0;
    const input_buffer::found found = in.next_number(value);
    job.values[0] = chunk_value_of(value);
    const std::span<const char> rest = in.unread();
    job.read_already = true;
    job.count = found == input_buffer::found::number ? 1 : 0;
    job.ending = found == input_buffer::found::number ? input_buffer::found::end_of_input : found;
    job.read_to_end = rest.empty();
    // A token that is not a number starts the chunk.
    if (found == input_buffer::found::not_a_number) {
        job.token = in.token(read_on_for_token);
        job.token.offset += handed_out;
    }
    handed_out += in.offset();
    const std::span<const char> left = in.unread();
    carried = left.size();
    std::memmove(carry.get(), left.data(), carried);
    job.last = found != input_buffer::found::number || (over && carried == 0);
    return job.last;
}

}  // namespace kuti
