// A step that the chunks of the run take one at a time, in the order of their
// numbers, whichever threads hold them: the labelling and the writing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "chunks.hpp"

namespace kuti {

// The chunks are numbered from 0 on, and chunk k takes the step after chunk
// k - 1. A chunk whose turn has not come is handed over, and the thread that
// takes the step for the chunk before it takes it for this one too, and for
// every later one that is handed over by then: so the steps follow one
// another on a thread that is running, and never wait for a sleeping thread
// to wake, which takes tens of microseconds, as long as a chunk takes to
// spell. The thread that handed a chunk over waits until its step is taken.
class in_order {
public:
    // What the step does to a chunk; it runs on one thread at a time, in the
    // chunks' order, so what it changes needs no lock of its own.
    using step_function = std::function<void(chunk_job&)>;

    // For at most `in_hand` chunks held at once, numbered from the next one
    // to take the step on. Throws std::bad_alloc.
    in_order(std::size_t in_hand, step_function step);

    // Takes the step for `job`, or hands it over to the thread that takes
    // it, and returns once it is taken.
    void pass(chunk_job& job);

    // Waits until every chunk numbered below `number` has taken the step.
    void wait_for(std::uint64_t number);

private:
    // For `job`, whose turn it is, then for each later chunk that is handed
    // over already, until one is not.
    void take_on_from(chunk_job* job);

    step_function step;
    std::size_t slot_count;
    std::mutex lock;
    std::condition_variable moved_on;  // `next` grew, for sleepers
    // Under the lock: the chunks handed over, each at its number modulo
    // slot_count; whether a thread is taking steps; the number of the next
    // chunk to take it, and how many threads sleep until that grows.
    std::unique_ptr<chunk_job*[]> handed_over;
    bool stepping = false;
    std::uint64_t next = 0;
    int sleepers = 0;
    // `next`, published after each step: what a waiting thread watches
    // before it sleeps.
    std::atomic<std::uint64_t> passed = 0;
};

}  // namespace kuti
