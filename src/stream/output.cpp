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

line_label::line_label() : size(4)
{
    chars.fill(' ');
    chars[2] = '0';
    chars[3] = '.';
}

char* line_label::put_next_carrying(char* to)
{
    std::memcpy(to, chars.data(), copy_size);
    for (std::size_t at = size - 2;; --at) {
        if (chars[at] != '9') {
            const char digit = chars[at] == ' ' ? '1' : static_cast<char>(chars[at] + 1);
            chars[at] = digit;
            to[at] = digit;
            return to + size;
        }
        chars[at] = '0';
        to[at] = '0';
        if (at == 0) {
            // One digit more, once in a power of ten: the text moves one
            // place on.
            std::memmove(&chars[1], &chars[0], size);
            chars[0] = '1';
            ++size;
            std::memcpy(to, chars.data(), copy_size);
            return to + size;
        }
    }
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
    if (numbers == 0)
        return;
    std::size_t at = size - 2;
    unsigned carry = 0;
    for (;;) {
        const unsigned digit = chars[at] == ' ' ? 0 : static_cast<unsigned>(chars[at] - '0');
        const unsigned sum = digit + static_cast<unsigned>(numbers % 10) + carry;
        chars[at] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
        numbers /= 10;
        if (numbers == 0 && carry == 0)
            return;
        if (at == 0) {
            // One digit more: the text moves one place on, with a place of
            // no digit yet before it.
            std::memmove(&chars[1], &chars[0], size);
            chars[0] = ' ';
            ++size;
        } else {
            --at;
        }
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
