// Turns taken in the order of the chunks' numbers, with a value handed on
// from each turn to the next: the running label, or nothing but the turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "waitable.hpp"

namespace kuti {

// The holder of number k waits until number k - 1 has had its turn, takes
// the value it handed on, and hands on a value to k + 1. Each number waits
// on a slot of its own, so that a turn ends by waking the one thread whose
// turn comes next, not every thread that waits: numbers k and k + n share a
// slot, and must never wait at once, so `n` must be at least the number of
// threads that take turns.
template <class T>
class in_turn {
public:
    // Throws std::bad_alloc.
    explicit in_turn(std::size_t n) : count(n), slots(std::make_unique<waitable<slot>[]>(n))
    {
        slots[0].change([](slot& first) { first.number = 0; });
    }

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
            ~hand_on_at_exit()
            {
                turns.slot_of(next).change([this](slot& s) {
                    s.number = next;
                    s.value = value;
                });
            }
        } hand_on{*this, number + 1, value};
        return take(value);
    }

    // Waits until every number below `number` has had its turn, and returns
    // the value handed on to `number`: by its holder before its turn, or by
    // any thread once every turn before it is taken and no one holds it.
    T wait_for(std::uint64_t number)
    {
        return slot_of(number)
            .wait_until([number](const slot& s) { return s.number == number; })
            .value;
    }

private:
    struct slot {
        std::uint64_t number =
            std::numeric_limits<std::uint64_t>::max();  // whose turn it is: none yet
        T value{};
    };

    waitable<slot>& slot_of(std::uint64_t number)
    {
        return slots[static_cast<std::size_t>(number % count)];
    }

    std::size_t count;
    std::unique_ptr<waitable<slot>[]> slots;
};

}  // namespace kuti
