// Writing the chunks in input order, whichever threads spelt them: each
// chunk waits for its turn, given by the number it was read under.
#pragma once

#include <cstdint>
#include <utility>

#include "chunks.hpp"
#include "kuti/kuti.hpp"
#include "waitable.hpp"

namespace kuti {

class ordered_writer {
public:
    explicit ordered_writer(write_function writer) : write(std::move(writer)) {}

    // Waits until every chunk numbered below `job.number` is written, then
    // writes the lines of `job`, and lets the next chunk have its turn. A
    // dropped job, or any after a failed write, passes its turn unwritten.
    // Returns 0, or the write error, this one's or an earlier one's.
    int write_in_turn(chunk_job& job);

    // Waits until every chunk numbered below `number` is written; returns 0,
    // or the write error.
    int wait_for_turn(std::uint64_t number);

    // The write error so far, or 0.
    int error() { return turn.now().error; }

private:
    struct state {
        std::uint64_t next = 0;  // the number of the chunk whose turn it is
        int error = 0;           // of the first failed write; nothing is written after it
    };

    int write_job(chunk_job& job);

    write_function write;
    waitable<state> turn;
};

}  // namespace kuti
