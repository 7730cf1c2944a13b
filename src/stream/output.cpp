// The line label and the output buffer.
#include "output.hpp"

#include <cerrno>
#include <new>
#include <span>
#include <utility>

namespace kuti {

int code_of_current_exception() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

line_label::line_label() : first(last_digit - 2)
{
    chars.fill(' ');
    chars[last_digit] = '0';
    chars[last_digit + 1] = '.';
}

char* line_label::put_next_carrying(char* to)
{
    std::memcpy(to, &chars[first], copy_size);
    std::size_t at = last_digit;
    while (chars[at] == '9') {
        chars[at] = '0';
        to[at - first] = '0';
        --at;
    }
    const char digit = chars[at] == ' ' ? '1' : static_cast<char>(chars[at] + 1);
    chars[at] = digit;
    if (at < first) {
        // One digit more: the text starts a place earlier, once in a
        // power of ten.
        first = at;
        std::memcpy(to, &chars[first], copy_size);
    } else {
        to[at - first] = digit;
    }
    return to + (last_digit + 2 - first);
}

output_buffer::output_buffer(write_function writer)
    : write(std::move(writer)), storage(std::unique_ptr<char[]>(new char[capacity])),
      cursor(storage.get()), last_line_start(storage.get() + (capacity - longest_line))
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
    char* const first = storage.get();
    const std::size_t pending = static_cast<std::size_t>(std::exchange(cursor, first) - first);
    if (pending == 0 || error != 0)
        return error;
    try {
        error = write(std::span<const char>(first, pending));
    } catch (...) {
        error = code_of_current_exception();  // the writer is not called again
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
