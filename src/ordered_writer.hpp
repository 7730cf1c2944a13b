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

class ordered_writer {
public:
    // For at most `writers` threads that write at once; throws
    // std::bad_alloc.
    ordered_writer(write_function writer, std::size_t writers) : write(std::move(writer)), turns(writers) {}

    // Waits until every chunk numbered below `job.number` is written, then
    // writes the lines of `job`, and lets the next chunk have its turn. A
    // dropped job, or any after a failed write, passes its turn unwritten.
    // Returns 0, or the write error, this one's or an earlier one's.
    int write_in_turn(chunk_job& job);

    // Waits until every chunk numbered below `number` is written: by the
    // holder of that chunk, or once no chunk is held. Returns 0, or the write
    // error.
    int wait_for_turn(std::uint64_t number) { return turns.wait_for(number); }

private:
    int write_job(chunk_job& job);

    write_function write;
    in_turn<int> turns;  // handing on the first write error, or 0
};

}  // namespace kuti
