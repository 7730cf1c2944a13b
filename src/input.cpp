// The number reader's reads: a new block of input.
#include "input.hpp"

#include <utility>

namespace kuti {

input_buffer::input_buffer(read_function reader)
    : read(std::move(reader)), storage(std::unique_ptr<char[]>(new char[capacity])),
      block(storage.get(), capacity)
{
}

// `storage` stays null here, so the caller's block must outlive the reading.
input_buffer::input_buffer(read_function reader, std::span<char> caller_block)
    : read(std::move(reader)), block(caller_block)
{
}

input_buffer::input_buffer(std::span<const char> text)
    : next(text.data()), end(text.data() + text.size()), exhausted(true)
{
}

bool input_buffer::refill()
{
    // Text in memory has no reader to call, and next_number may ask again after the end.
    if (exhausted)
        return false;
    // This overwrites the block, losing nothing: at_end refills only once `next` has reached
    // `end`.
    const io_result got = read(block);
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
