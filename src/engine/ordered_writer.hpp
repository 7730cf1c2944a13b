// Writing the chunks in input order, whichever threads spelt them: each
// chunk waits for its turn, given by the number it was read under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "chunks.hpp"
#include "kuti/kuti.hpp"
#include "run_end.hpp"
#include "turns.hpp"

namespace kuti {

class ordered_writer {
public:
    // For at most `writers` threads that write at once; a failed write is
    // recorded in `end`. Throws std::bad_alloc.
    ordered_writer(write_function writer, std::size_t writers, run_end& run)
        : write(std::move(writer)), end(run), turns(writers)
    {
    }

    // Waits until every chunk numbered below `job.number` is written, then
    // writes the lines of `job`, and lets the next chunk have its turn. After
    // a failed write, and for a job dropped after a token that is not a
    // number, the job passes its turn unwritten.
    void write_in_turn(chunk_job& job);

    // Waits until every chunk numbered below `number` is written: by the
    // holder of that chunk, or once no chunk is held. How the run stands is
    // then sure in `end`.
    void wait_for_turn(std::uint64_t number) { turns.wait_for(number); }

private:
    // What a writing turn hands on: nothing but the turn itself; the run's
    // state is in `end`, which the turns order.
    struct turn_passed {};

    int write_job(chunk_job& job);

    write_function write;
    run_end& end;
    in_turn<turn_passed> turns;
};

}  // namespace kuti
