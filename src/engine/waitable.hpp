// How the engine's threads wait for one another's progress between inputs: a
// value behind a lock, which a thread waits on until it is what the thread
// needs, and which any thread may change, waking every thread that waits on
// it to look again. The worker pool's crew is built on it; the turns within
// an input (in_order.hpp) watch before they sleep instead.
#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>

namespace kuti {

template <class T>
class waitable {
public:
    explicit waitable(T first = T{}) : value(std::move(first)) {}
    waitable(const waitable&) = delete;
    waitable& operator=(const waitable&) = delete;

    // Waits until `wanted(value)` is true, then calls `change(value)` under
    // the lock and returns what it returns. Every waiting thread is woken
    // afterwards, once the lock is let go, to test its own wish again.
    template <class Wanted, class Change>
    decltype(auto) when(Wanted wanted, Change change)
    {
        struct wake_on_exit {
            std::condition_variable& changed;
            ~wake_on_exit() { changed.notify_all(); }
        } wake{changed};
        std::unique_lock held(lock);
        changed.wait(held, [&] { return wanted(std::as_const(value)); });
        return change(value);
    }

    // Calls `change(value)` at once, as when() does.
    template <class Change>
    decltype(auto) change(Change change)
    {
        return when([](const T&) { return true; }, change);
    }

    // Waits until `wanted(value)` is true and returns a copy of the value.
    template <class Wanted>
    T wait_until(Wanted wanted)
    {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return wanted(std::as_const(value)); });
        return value;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    T value;
};

}  // namespace kuti
