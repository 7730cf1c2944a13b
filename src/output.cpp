// The line label and the output buffer.
#include "output.hpp"


namespace kuti {

line_label::line_label() : first(last_digit - 2)
{
    chars.fill(' ');
    chars[last_digit + 1] = '.';
}

output_buffer::output_buffer(block_sink& into)
    : sink(&into), storage(std::make_unique_for_overwrite<char[]>(capacity))
{
}

void line_label::advance_by(std::uint64_t numbers)
{
    // Decimal addition into the text, from the last digit, as long as there
    // is anything to add or carry.
    std::size_t at = last_digit;
    unsigned carry = 0;
    while (numbers != 0 || carry != 0) {
        const unsigned digit = chars[at] == ' ' ? 0 : static_cast<unsigned>(chars[at] - '0');
        const unsigned sum = digit + static_cast<unsigned>(numbers % 10) + carry;
        chars[at] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
        numbers /= 10;
        if (at < first)
            first = at;
        --at;
    }
}

int output_buffer::write_out()
{
    put_pending(false);
    if (error == 0)
        error = sink->wait_until_written();
    return error;
}

void output_buffer::put_pending(bool full)
{
    if (used != 0 && error == 0)
        error = sink->take(storage, used, full);
    used = 0;
}

int direct_sink::take(std::unique_ptr<char[]>& block, std::size_t size, bool)
{
    if (error == 0)
        error = write(std::span<const char>(block.get(), size));
    return error;
}

}  // namespace kuti
