// Steps taken in the chunks' order; see in_order.hpp.
#include "in_order.hpp"

#include <utility>

#include "watching.hpp"

namespace kuti {

in_order::in_order(std::size_t in_hand, step_function take)
    : step(std::move(take)), slot_count(in_hand),
      handed_over(std::make_unique<chunk_job*[]>(in_hand))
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
            handed_over[job.number % slot_count] = &job;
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
        const std::lock_guard held(lock);
        ++next;
        passed.store(next, std::memory_order_release);
        if (sleepers != 0)
            moved_on.notify_all();
        job = std::exchange(handed_over[next % slot_count], nullptr);
        if (job == nullptr) {
            stepping = false;
            return;
        }
    }
}

void in_order::wait_for(std::uint64_t number)
{
    if (watch_for([&] { return passed.load(std::memory_order_acquire) >= number; }))
        return;
    std::unique_lock held(lock);
    ++sleepers;
    moved_on.wait(held, [&] { return next >= number; });
    --sleepers;
}

}  // namespace kuti
