// The line label and the output buffer.
#include "output.hpp"

#include <cerrno>
#include <new>
#include <span>
#include <utility>

namespace kuti {

line_label::line_label() : first(last_digit - 2)
{
    chars.fill(' ');
    chars[last_digit + 1] = '.';
}

output_buffer::output_buffer(write_function writer)
    : write(std::move(writer)), storage(std::unique_ptr<char[]>(new char[capacity]))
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
    const std::size_t pending = std::exchange(used, 0);
    if (pending == 0 || error != 0)
        return error;
    try {
        error = write(std::span<const char>(storage.get(), pending));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;  // the writer is not called again
        throw;
    } catch (...) {
        error = EIO;
        throw;
    }
    return error;
}

void output_buffer::write_out_without_throwing() noexcept
{
    try {
        write_out();
    } catch (...) {
    }
}

}  // namespace kuti
