// A step that the chunks of the run take one at a time, in the order of their
// numbers, whichever threads hold them: the labelling and the writing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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

    // A chunk's place, at its number modulo the slots, with a cache line of
    // its own, so that a step disturbs no one watching another place.
    struct alignas(64) slot {
        chunk_job* handed_over = nullptr;  // under the lock: waiting for its step
        // One more than the number of the last chunk of this place that took
        // the step, or 0: what its holder watches, then sleeps on.
        std::atomic<std::uint64_t> passed = 0;
        std::atomic<int> sleepers = 0;  // threads asleep on `changed`, or going to sleep
        std::mutex sleep_lock;
        std::condition_variable changed;
    };

    slot& slot_of(std::uint64_t number)
    {
        return slots[static_cast<std::size_t>(number % slots.size())];
    }

    step_function step;
    std::vector<slot> slots;
    // Whether a thread is taking steps, and the number of the next chunk to
    // take it; with the slots' handed_over, under the lock, which is held
    // for no call of the system's.
    std::mutex lock;
    bool stepping = false;
    std::uint64_t next = 0;
};

}  // namespace kuti
