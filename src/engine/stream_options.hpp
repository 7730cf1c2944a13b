// What the layers of the program's engine share: how a read that would wait
// is told and what comes before it, and how many threads may spell. Below
// the engine (stream_speller.hpp), the worker pool and the chunk reader alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <functional>
#include <optional>

#include "stream_types.hpp"

namespace kuti {

struct resource_failure;

// Whether a read of an input whose reads may wait would return at once,
// with bytes or at the end, rather than wait.
using ready_function = std::function<bool()>;

// Reads up to `buffer.size()` bytes of a regular file from `offset`, counted
// from where its spelling began, without moving on any position of the
// file: so that several threads may read it at once. Like a read_function,
// it waits for no one and gives 0 bytes at the end.
using read_at_function = std::function<io_result(std::span<char>, std::uint64_t)>;

// A regular file read by position, and the bytes it holds from where its
// spelling begins, where they are known: as many as that, the workers that
// can pay for their start (a few chunks each) are started, and a file too
// small for two of them is spelt on the calling thread.
struct file_by_position {
    read_at_function read_at;
    std::optional<std::uint64_t> size;
};

// What is done before a read that would wait: every line spelt so far is
// written out. False when the run is over (a write failed, or a token that
// is not a number was met): then nothing more is read.
using write_out_function = std::function<bool()>;

// How many threads a stream_speller may use. The defaults spell on the
// calling thread alone.
struct stream_options {
    // The threads to keep busy, the calling thread among them; 0 counts as
    // 1. From 2 on, an input larger than a chunk is spelt in chunks by this
    // many workers, at most 64 (see worker_pool.cpp). A thread that cannot start, or
    // pool memory that cannot be had, means fewer workers, down to the
    // calling thread alone.
    unsigned threads = 1;
    // The most bytes of input in one chunk: the unit of work of the workers,
    // and of the memory they need (sixteen times this per worker). Tests
    // make it tiny so that chunks are cut everywhere; 0 counts as 1.
    std::size_t chunk_size = std::size_t{1} << 16;
    // The tests' seam for refused threads and memory (resource_seam.hpp).
    resource_failure* injected_failure = nullptr;
    // At a token that is not a number, whether its first bytes are read on
    // to its end (to the white space after it, the end of the input or its
    // bad_token::most_bytes), for the outcome to show it whole; otherwise
    // the reading stops where the token starts, and the outcome has of it
    // only what was read already.
    bool read_on_for_token = false;
};

}  // namespace kuti
