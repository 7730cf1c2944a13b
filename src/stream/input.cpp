// The number reader's reads, and its general way, one byte at a time by the
// reading rules, across blocks.
#include "input.hpp"

#include <utility>

namespace kuti {

input_buffer::input_buffer(read_function reader)
    : read(std::move(reader)), storage(std::unique_ptr<char[]>(new char[capacity])),
      block(storage.get(), capacity)
{
}

input_buffer::input_buffer(read_function reader, std::span<char> caller_block)
    : read(std::move(reader)), block(caller_block)
{
}

input_buffer::input_buffer(std::span<const char> text)
    : begin(text.data()), next(text.data()), end(text.data() + text.size()), exhausted(true)
{
}

const char* input_buffer::last_usual_place() const
{
    using detail::usual_number_room, detail::usual_number_room_before;
    if (static_cast<std::size_t>(next - begin) < usual_number_room_before ||
        static_cast<std::size_t>(end - next) < usual_number_room)
        return nullptr;
    return end - usual_number_room;
}

bool input_buffer::refill()
{
    if (exhausted)
        return false;
    const io_result got = read(block);
    if (got.bytes == 0) {
        exhausted = true;
        error = got.error;
        return false;
    }
    begin_offset += static_cast<std::uint64_t>(end - begin);
    begin = block.data();
    next = begin;
    end = next + got.bytes;
    return true;
}

// The general way, by the reading rules (detail::read_byte), from between
// numbers on to the end of the next number or to a token that is not one,
// across blocks.
input_buffer::found input_buffer::next_number(std::int64_t& value)
{
    struct {
        piece_reading reading = piece_reading::between;
        bool negative = false;
        std::uint64_t magnitude = 0;
        std::uint64_t token_offset = 0;
    } at;
    for (;;) {
        if (at_end()) {
            if (detail::end_reading(at)) {
                value = detail::value_read(at);
                return found::number;
            }
            if (at.reading == piece_reading::between)
                return found::end_of_input;
            break;  // a sign alone at the end
        }
        const detail::byte_read step = detail::read_byte(at, *next, offset());
        if (step == detail::byte_read::number_ended) {
            value = detail::value_read(at);
            return found::number;
        }
        if (step == detail::byte_read::stopped)
            break;
        ++next;
    }
    // Stopped: at the token's first byte, or after its sign, which the reading
    // took already.
    token_offset = at.token_offset;
    token_sign = token_offset != offset() ? (at.negative ? '-' : '+') : '\0';
    return found::not_a_number;
}

bad_token input_buffer::token(bool read_on)
{
    bad_token token{token_offset, 0, {}};
    if (token_sign != 0)
        token.first_bytes[token.size++] = token_sign;
    while (token.size < bad_token::most_bytes) {
        if (next == end && !(read_on && refill()))
            break;
        if (detail::is_space(*next))
            break;
        token.first_bytes[token.size++] = *next++;
    }
    return token;
}

}  // namespace kuti
