// Whether the worker pool's run is over, and why: the one record of it that
// the reader, the writers and the pool read (see the thread model in
// worker_pool.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "kuti/kuti.hpp"

namespace kuti {

// Two things end a run: a token that is not a number, which a chunk meets in
// its labelling turn (as it does a read of its bytes that failed, which
// ends the input), and a failed write, which a chunk meets in its writing
// turn. Each is recorded in the turn that meets it, and a later chunk asks
// for it in its own turn of the same kind: the turns order the record before
// the question, so those answers are sure. Each also raises a flag at once,
// which the reader may test at any time, without a turn: it may come late,
// but it is never raised for a run that goes on.
class run_end {
public:
    // The start of an input: a token that ended the input before it ends
    // nothing now; a failed write still ends everything. Only while no
    // worker takes a turn.
    void start_input()
    {
        token_chunk = no_chunk;
        token = {};
        read_chunk = no_chunk;
        read_failure = 0;
        token_at_end = false;
        raised.store(write_failure != 0, std::memory_order_release);
    }

    // In the labelling turn of chunk `number`, which met `bad` after its
    // numbers; `at_end` says that the input ended inside it.
    void stop_at_token(std::uint64_t number, const bad_token& bad, bool at_end)
    {
        token_chunk = number;
        token = bad;
        token_at_end = at_end;
        raised.store(true, std::memory_order_release);
    }

    // In the labelling turn of chunk `number`, whose bytes could not all be
    // read: the input ends with it, and `error` is the read's failure, or
    // 0 where the input ended early.
    void stop_at_failed_read(std::uint64_t number, int error)
    {
        read_chunk = number;
        read_failure = error;
        raised.store(true, std::memory_order_release);
    }

    // In the labelling turn of chunk `number`: whether it comes after the
    // token or the failed read that ended the input, so that it is neither
    // spelt nor written.
    bool after_token(std::uint64_t number) const
    {
        return number > token_chunk || number > read_chunk;
    }

    // Once every turn of the input is taken: the failure of a read that
    // ended it, or 0.
    int read_error() const { return read_failure; }

    // In a writing turn: a write failed with `error`.
    void fail_write(int error)
    {
        write_failure = error;
        raised.store(true, std::memory_order_release);
    }

    // In a writing turn: the failed write that ended the run, or 0.
    int write_error() const { return write_failure; }

    // At any time: whether the run is over, as far as this thread can tell
    // yet. Sure once the turns of every chunk read so far are taken.
    bool over() const { return raised.load(std::memory_order_acquire); }

    // Once every turn of the input is taken: whether a token ended it, the
    // token, and whether the input ended inside it.
    bool ended_at_token() const { return token_chunk != no_chunk; }
    const bad_token& ending_token() const { return token; }
    bool token_at_input_end() const { return token_at_end; }

private:
    static constexpr std::uint64_t no_chunk = std::numeric_limits<std::uint64_t>::max();

    // Written in labelling turns only.
    std::uint64_t token_chunk = no_chunk;
    bad_token token;
    bool token_at_end = false;
    std::uint64_t read_chunk = no_chunk;
    int read_failure = 0;
    // Written in writing turns only.
    int write_failure = 0;
    // Raised by either.
    std::atomic<bool> raised = false;
};

}  // namespace kuti
