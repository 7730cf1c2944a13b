// The chunks' writes, in input order.
#include "ordered_writer.hpp"

#include <span>
#include <utility>

namespace kuti {

ordered_writer::ordered_writer(write_function writer, std::size_t writers, run_end& run)
    : write(std::move(writer)), end(run),
      turns(writers, [this](chunk_job& job) { write_step(job); })
{
}

// In the chunk's turn: the write itself needs no lock.
void ordered_writer::write_step(chunk_job& job)
{
    if (end.write_error() != 0 || job.dropped)
        return;
    if (const int error = write_job(job); error != 0)
        end.fail_write(error);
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
