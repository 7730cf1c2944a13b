// The number reader's reads: a new block of input, after the pending lines.
#include "input.hpp"

namespace kuti {

input_buffer::input_buffer(const read_function& reader, output_buffer& pending_output)
    : read(&reader), pending(&pending_output), storage(std::make_unique_for_overwrite<char[]>(capacity)),
      block(storage.get(), capacity)
{
}

input_buffer::input_buffer(const read_function& reader, std::span<char> caller_block)
    : read(&reader), block(caller_block)
{
}

input_buffer::input_buffer(std::span<const char> text)
    : next(text.data()), end(text.data() + text.size()), exhausted(true)
{
}

bool input_buffer::refill()
{
    if (exhausted)
        return false;
    // The read may wait for a person or a slow pipe, so the lines already
    // spelt go out first, written by the time it starts: each line shows as
    // soon as its number is complete.
    if (pending != nullptr)
        pending->write_out();
    const io_result got = (*read)(block);
    if (got.bytes == 0) {
        exhausted = true;
        error = got.error;
        return false;
    }
    next = block.data();
    end = next + got.bytes;
    return true;
}

}  // namespace kuti
