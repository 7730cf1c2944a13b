// Reading an input in chunks cut at white space, for the worker threads
// (worker_pool.hpp) to spell on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "chunks.hpp"
#include "kuti/kuti.hpp"
#include "resource_seam.hpp"
#include "stream_options.hpp"

namespace kuti {

// Reads an input in chunks cut at white space, carrying partial tokens over
// from one chunk to the next. Never reads again after a read gave 0 bytes.
//
// An input whose reads may wait comes with `ready`, which says whether a
// read would return at once: a chunk then ends early, at the last white
// space of what came, rather than wait for the rest, and
// `write_out_before_waiting` is called before a read that would wait. Every
// number complete before such a read is then in a chunk already handed on,
// and its line written; and once the run is over, that read is not made.
// Such an input is read up to sixteen chunks at a time, ahead of the
// chunks: a pipe's writer is then woken once for many chunks.
//
// A regular file that comes with `read_at` is read by position instead, and
// a chunk's bytes are then read by the worker that takes it, outside the
// reading lock: under it, next_chunk only finds where the chunk ends, from
// a small read of the bytes before its end, and leaves the rest of the
// chunk a pending_read, which complete() makes. So the workers read at once
// and the one reader does not hold them up. A chunk whose end cannot be
// found so (a token longer than the small read, the end of the file) is
// read whole under the lock, as any other input.
class chunk_source {
public:
    // Keeps a copy of `read`; its carry is pool memory, counted by `seam`.
    // With `read_on_for_token`, a token that is not a number and longer than
    // a chunk is read on for its first bytes (see stream_options).
    chunk_source(read_function read, std::size_t chunk_size, resource_failure* seam,
                 bool read_on_for_token = false, ready_function ready = {},
                 write_out_function write_out_before_waiting = {});
    // A regular file read by position: `read_at` alone is used.
    chunk_source(read_at_function read_at, std::size_t chunk_size, resource_failure* seam,
                 bool read_on_for_token);

    // Reads up to one chunk's worth of bytes into the carry; true when the
    // input ended within them (then they are all of it).
    bool read_first();

    // Whether read_first read a whole chunk: the input comes faster than a
    // chunk at a time.
    bool first_chunk_full() const { return carried == chunk_size; }

    // What read_first read, handed out again, then the rest of the input:
    // for an input too small to cut, or when no worker can start.
    read_function replay();

    // The bytes of a chunk that next_chunk left to read: `size` bytes of the
    // input from `offset` into the chunk's text from `at`.
    struct pending_read {
        std::uint64_t offset = 0;
        std::size_t at = 0;
        std::size_t size = 0;
    };

    // Fills `job` with the next chunk, or with a number longer than a chunk,
    // all but `pending` of it; true when that is the last of the input.
    bool next_chunk(chunk_job& job, pending_read& pending);

    // Outside the reading lock, on any thread: reads what next_chunk left
    // of `job`. A read that fails or comes short (a file cut shorter while it
    // is read) makes the chunk the last, cut where the bytes end; the
    // failure's error is returned, or -1 for an early end, else 0.
    int complete(chunk_job& job, const pending_read& pending) const;

    int read_error() const { return error; }

private:
    std::size_t fill(char* to, std::size_t filled);
    // The bytes after those handed out: what was read ahead, else one read.
    io_result read_on(std::span<char> into);
    bool read_long_token(chunk_job& job, std::size_t filled);
    // One read; `waits` says it would wait, and so comes after the write-out.
    io_result read_once(std::span<char> into, bool waits);

    bool would_wait() const { return ready && !ready(); }
    // By position: the end of the next chunk found from a small read, all
    // but the carry left pending; false where it cannot be found so.
    bool claim_chunk(chunk_job& job, pending_read& pending);

    read_at_function read_at;
    std::uint64_t position = 0;  // where read_at reads on, when there is one
    read_function read;
    std::size_t chunk_size;
    ready_function ready;
    write_out_function write_out_before_waiting;
    std::unique_ptr<char[]> carry;
    std::size_t carried = 0;
    // An input whose reads may wait is read many chunks at a time, into
    // `ahead`: `ahead_left` is what of it is not yet handed out.
    std::size_t ahead_size = 0;
    std::unique_ptr<char[]> ahead;
    std::span<const char> ahead_left;
    bool over = false;
    int error = 0;
    bool read_on_for_token;
    std::uint64_t handed_out = 0;  // the bytes of the input in chunks so far
};

}  // namespace kuti
