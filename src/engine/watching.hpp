// Waiting by watching: a thread that expects what it waits for within
// microseconds watches for it, with the processor's pause between looks,
// before it sleeps. A sleeping thread takes tens of microseconds to wake,
// as long as a chunk takes to spell, and the engine's turns come one after
// another: a hand-off that waited on a wake-up would hold up every later one,
// and the workers would spend the run waking one another.
#pragma once

#include <chrono>

namespace kuti {

// How long a thread watches before it sleeps: many hand-offs' worth, but
// short beside any wait for a read or a write that blocks.
inline constexpr std::chrono::microseconds watch_time{100};

// Tells the processor that this thread only waits, so that it spends less
// power and leaves more to the other thread of its core.
inline void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Looks at `done()` until it is true or watch_time has passed; returns its
// last answer. (Yielding the core between looks made kuti no faster on two
// cores shared with other work, and slower where they were not.)
template <class Done>
bool watch_for(Done done)
{
    using clock = std::chrono::steady_clock;
    constexpr int looks_between_clocks = 16;
    const clock::time_point until = clock::now() + watch_time;
    for (;;) {
        for (int look = 0; look < looks_between_clocks; ++look) {
            if (done())
                return true;
            pause_briefly();
        }
        if (clock::now() >= until)
            return done();
    }
}

}  // namespace kuti
