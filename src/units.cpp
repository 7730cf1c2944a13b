// The output buffer that collects the lines.
#include "units.hpp"

#include <utility>

namespace kuti {

output_buffer::output_buffer(write_function writer)
    : write(std::move(writer)), storage(std::make_unique_for_overwrite<char[]>(capacity))
{
}

char* put_decimal(char* to, std::uint64_t value)
{
    char digits[20];  // 18446744073709551615 has 20
    char* first = std::end(digits);
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return put(to, std::string_view(first, static_cast<std::size_t>(std::end(digits) - first)));
}

void output_buffer::flush()
{
    if (used != 0 && error == 0)
        error = write(std::span<const char>(storage.get(), used));
    used = 0;
}

}  // namespace kuti
