// The line label and the output buffer.
#include "output.hpp"

#include <utility>

namespace kuti {

line_label::line_label() : first(last_digit - 2)
{
    chars.fill(' ');
    chars[last_digit + 1] = '.';
}

output_buffer::output_buffer(write_function writer)
    : write(std::move(writer)), storage(std::make_unique_for_overwrite<char[]>(capacity))
{
}

void output_buffer::flush()
{
    if (used != 0 && error == 0)
        error = write(std::span<const char>(storage.get(), used));
    used = 0;
}

}  // namespace kuti
