// Writing the chunks in input order, whichever threads spelt them: each
// chunk is written in its turn (in_order.hpp), given by the number it was
// read under.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunks.hpp"
#include "in_order.hpp"
#include "kuti/kuti.hpp"
#include "run_end.hpp"

namespace kuti {

class ordered_writer {
public:
    // For at most `writers` chunks in hand at once; a failed write is
    // recorded in `end`. Throws std::bad_alloc.
    ordered_writer(write_function writer, std::size_t writers, run_end& run);

    // Writes the lines of `job` once every chunk numbered below it is
    // written, on this thread or on the one that writes the chunk before,
    // and returns once they are written. After a failed write, and for a
    // job dropped after a token that is not a number, the job passes its
    // turn unwritten.
    void write_in_turn(chunk_job& job) { turns.pass(job); }

    // Waits until every chunk numbered below `number` is written: by the
    // holder of that chunk, or once no chunk is held. How the run stands is
    // then sure in `end`.
    void wait_for_turn(std::uint64_t number) { turns.wait_for(number); }

private:
    void write_step(chunk_job& job);
    int write_job(chunk_job& job);

    write_function write;
    run_end& end;
    in_order turns;
};

}  // namespace kuti
