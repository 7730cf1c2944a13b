// The chunks' writes, in input order.
#include "ordered_writer.hpp"

#include <span>

namespace kuti {

int ordered_writer::write_in_turn(chunk_job& job)
{
    // Only the chunk whose turn it is writes: the write itself needs no lock.
    return turns.take(job.number, [this, &job](int& error) {
        if (error == 0 && !job.dropped)
            error = write_job(job);
        return error;
    });
}

// Writes a spelt chunk; an output that did not fit its room is spelt on here,
// from the values, and written a room at a time.
int ordered_writer::write_job(chunk_job& job)
{
    for (;;) {
        if (job.output_size != 0) {
            if (const int error = write(std::span<const char>(job.output.get(), job.output_size));
                error != 0)
                return error;
        }
        if (job.spelt == job.count)
            return 0;
        spell_numbers(job);
    }
}

}  // namespace kuti
