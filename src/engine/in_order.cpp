// Steps taken in the chunks' order; see in_order.hpp.
#include "in_order.hpp"

#include <utility>

#include "watching.hpp"

namespace kuti {

in_order::in_order(std::size_t in_hand, step_function take) : step(std::move(take)), slots(in_hand)
{
}

void in_order::pass(chunk_job& job)
{
    bool turn_is_mine = false;
    {
        const std::lock_guard held(lock);
        turn_is_mine = !stepping && next == job.number;
        if (turn_is_mine)
            stepping = true;
        else
            slot_of(job.number).handed_over = &job;
    }
    if (turn_is_mine)
        take_on_from(&job);
    wait_for(job.number + 1);
}

// The chunks in hand are numbered from `next` on, no more of them than the
// slots: so the slot of `next` holds that chunk, if it is handed over.
void in_order::take_on_from(chunk_job* job)
{
    for (;;) {
        step(*job);
        // The chunk has passed: its holder is told, and only it is woken. The
        // holder counts itself a sleeper before it tests `passed`, and this
        // thread tests the count after it stores `passed` (both in one total
        // order), so one of the two sees the other.
        // The store is an exchange: a read-modify-write orders it before the
        // count's load on every processor and emulator, where a plain
        // sequentially consistent store and load were seen to pass each other
        // under qemu's user-mode ARM emulation, which then lost a wake-up.
        slot& done = slot_of(job->number);
        static_cast<void>(done.passed.exchange(job->number + 1));
        if (done.sleepers.load() != 0) {
            const std::lock_guard held(done.sleep_lock);
            done.changed.notify_all();
        }
        const std::lock_guard held(lock);
        ++next;
        job = std::exchange(slot_of(next).handed_over, nullptr);
        if (job == nullptr) {
            stepping = false;
            return;
        }
    }
}

// The steps go in order: every chunk below `number` has passed once chunk
// number - 1 has.
void in_order::wait_for(std::uint64_t number)
{
    if (number == 0)
        return;
    slot& last = slot_of(number - 1);
    if (watch_for([&] { return last.passed.load(std::memory_order_acquire) >= number; }))
        return;
    std::unique_lock held(last.sleep_lock);
    last.sleepers.fetch_add(1);
    last.changed.wait(held, [&] { return last.passed.load() >= number; });
    last.sleepers.fetch_sub(1);
}

}  // namespace kuti
