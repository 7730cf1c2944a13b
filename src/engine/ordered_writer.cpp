// The chunks' writes, in input order.
#include "ordered_writer.hpp"

#include <span>

namespace kuti {

void ordered_writer::write_in_turn(chunk_job& job)
{
    // Only the chunk whose turn it is writes: the write itself needs no lock.
    turns.take(job.number, [this, &job](turn_passed&) {
        if (end.write_error() != 0 || job.dropped)
            return;
        if (const int error = write_job(job); error != 0)
            end.fail_write(error);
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
