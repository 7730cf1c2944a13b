// The number reader's reads, and its way one byte at a time: near the end of
// a block and across blocks.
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

input_buffer::found input_buffer::next_number(std::int64_t& value)
{
    const char* at = next;
    // Room for white space, a sign and sixteen bytes.
    if (end - at < 18)
        return next_number_near_end(value);
    bool negative = false;
    if (const unsigned kind = detail::kind_of(*at); kind != 0) {
        if ((kind & detail::space_byte) != 0) {
            const char* const room_ends = end - 16;
            do {
                if (++at == room_ends) {
                    next = at;
                    return next_number_near_end(value);
                }
            } while (detail::is_space(*at));
        }
        if (detail::kind_of(*at) == detail::sign_byte) {
            negative = *at == '-';
            ++at;
        }
    }
    // Sixteen bytes from the first digit, without asking where the block
    // ends: any number of up to fifteen digits in one step.
    const std::uint64_t first = detail::load_eight_digits(at);
    const std::uint64_t second = detail::load_eight_digits(at + 8);
    const unsigned first_count = detail::leading_digits(first);
    if (first_count == 0) {
        token_sign = at != next && detail::kind_of(at[-1]) == detail::sign_byte ? at[-1] : '\0';
        next = at;
        token_offset = offset() - (token_sign != 0 ? 1 : 0);
        return found::not_a_number;
    }
    const unsigned second_count = detail::leading_digits(second) & (0 - (first_count >> 3));
    // Unsigned arithmetic wraps modulo 2^64 without fault, as the digits
    // beyond the 64-bit range must; taking eight digits at once wraps to the
    // same value as taking them one at a time.
    std::uint64_t magnitude =
        detail::value_of_leading_digits(first, first_count) * detail::power_of_ten[second_count] +
        detail::value_of_digits(second, second_count);
    next = at + first_count + second_count;
    if (second_count == 8)
        magnitude = more_digits(magnitude);
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return found::number;
}

// The general way, by the reading rules (detail::read_byte), from between
// numbers on to the end of the next number or to a token that is not one.
input_buffer::found input_buffer::next_number_near_end(std::int64_t& value)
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

std::uint64_t input_buffer::more_digits(std::uint64_t magnitude)
{
    // Eight at a time while the block holds them, then one at a time, on into
    // the next block.
    bool more = true;
    while (more && end - next >= 8) {
        const std::uint64_t digits = detail::load_eight_digits(next);
        const unsigned count = detail::leading_digits(digits);
        magnitude =
            magnitude * detail::power_of_ten[count] + detail::value_of_digits(digits, count);
        next += count;
        more = count == 8;
    }
    while (more && !at_end() && detail::is_digit(*next)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*next - '0');
        ++next;
    }
    return magnitude;
}

}  // namespace kuti
