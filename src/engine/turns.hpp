// Turns taken in the order of the chunks' numbers, with a value handed on
// from each turn to the next: the running label, or nothing but the turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "watching.hpp"

namespace kuti {

// The holder of number k waits until number k - 1 has had its turn, takes
// the value it handed on, and hands on a value to k + 1. Each number waits
// on a slot of its own, so that a turn ends by waking the one thread whose
// turn comes next, not every thread that waits: numbers k and k + n share a
// slot, and must never wait at once, so `n` must be at least the number of
// threads that take turns.
//
// A hand-on is a store of the number into the slot, which a waiting thread
// watches (watching.hpp) before it sleeps; only a thread that does go to
// sleep, because its turn is slow to come, costs the hand-on a wake-up call.
// Each slot has a cache line of its own, so that a hand-on disturbs no one
// watching another slot.
template <class T>
class in_turn {
public:
    // Throws std::bad_alloc.
    explicit in_turn(std::size_t n) : slots(n) { hand_on_to(0, T{}); }

    // Waits for the turn of `number`, calls `take(value)` with the value
    // handed on, which it may change, and hands the value on to the next
    // number. Returns what `take` returns.
    template <class Take>
    decltype(auto) take(std::uint64_t number, Take take)
    {
        T value = wait_for(number);
        struct hand_on_at_exit {
            in_turn& turns;
            std::uint64_t next;
            const T& value;
            ~hand_on_at_exit() { turns.hand_on_to(next, value); }
        } hand_on{*this, number + 1, value};
        return take(value);
    }

    // Waits until every number below `number` has had its turn, and returns
    // the value handed on to `number`: by its holder before its turn, or by
    // any thread once every turn before it is taken and no one holds it.
    T wait_for(std::uint64_t number)
    {
        slot& s = slot_of(number);
        if (watch_for([&] { return s.number.load(std::memory_order_acquire) == number; }))
            return s.value;
        std::unique_lock held(s.lock);
        s.sleepers.fetch_add(1);
        s.changed.wait(held, [&] { return s.number.load() == number; });
        s.sleepers.fetch_sub(1);
        return s.value;
    }

private:
    static constexpr std::uint64_t no_number = std::numeric_limits<std::uint64_t>::max();
    struct alignas(64) slot {
        // Whose turn it is (none yet); `value` is written before it.
        std::atomic<std::uint64_t> number = no_number;
        T value{};
        std::atomic<int> sleepers = 0;  // threads asleep on `changed`, or going to sleep
        std::mutex lock;
        std::condition_variable changed;
    };

    slot& slot_of(std::uint64_t number)
    {
        return slots[static_cast<std::size_t>(number % slots.size())];
    }

    // The value, then the number, then a wake-up only for a sleeper: the
    // sleeper counts itself before it tests the number, and this thread
    // tests the count after it stores the number (both in one total order),
    // so one of the two sees the other.
    void hand_on_to(std::uint64_t number, const T& value)
    {
        slot& s = slot_of(number);
        s.value = value;
        s.number.store(number);
        if (s.sleepers.load() != 0) {
            const std::lock_guard held(s.lock);
            s.changed.notify_all();
        }
    }

    std::vector<slot> slots;
};

}  // namespace kuti
