// Writing the chunks in input order, whichever threads spelt them: each
// chunk waits for its turn, given by the number it was read under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "chunks.hpp"
#include "kuti/kuti.hpp"
#include "turns.hpp"

namespace kuti {

// How the run stands once a chunk has had its writing turn, handed on from
// each chunk to the next: the first failed write, and whether a token that
// is not a number ended the run.
struct run_state {
    int write_error = 0;
    bool not_a_number = false;

    // Nothing more is read or written.
    bool over() const { return write_error != 0 || not_a_number; }
};

class ordered_writer {
public:
    // For at most `writers` threads that write at once; throws
    // std::bad_alloc.
    ordered_writer(write_function writer, std::size_t writers)
        : write(std::move(writer)), turns(writers)
    {
    }

    // Waits until every chunk numbered below `job.number` is written, then
    // writes the lines of `job`, and lets the next chunk have its turn. Once
    // the run is over, a job passes its turn unwritten. Returns how the run
    // stands after `job`.
    run_state write_in_turn(chunk_job& job);

    // Waits until every chunk numbered below `number` is written: by the
    // holder of that chunk, or once no chunk is held. Returns how the run
    // stands then.
    run_state wait_for_turn(std::uint64_t number) { return turns.wait_for(number); }

private:
    int write_job(chunk_job& job);

    write_function write;
    in_turn<run_state> turns;
};

}  // namespace kuti
