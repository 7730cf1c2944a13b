// The number reader's reads: a new block of input, after the pending lines.
#include "input.hpp"

namespace kuti {

input_buffer::input_buffer(const read_function& reader, output_buffer& pending_output)
    : read(reader), pending(pending_output), storage(std::make_unique_for_overwrite<char[]>(capacity))
{
}

bool input_buffer::refill()
{
    if (exhausted)
        return false;
    // The read may wait for a person or a slow pipe, so the lines already
    // spelt go out first: each line shows as soon as its number is complete.
    pending.flush();
    const io_result got = read(std::span<char>(storage.get(), capacity));
    if (got.bytes == 0) {
        exhausted = true;
        error = got.error;
        return false;
    }
    next = storage.get();
    end = next + got.bytes;
    return true;
}

}  // namespace kuti
