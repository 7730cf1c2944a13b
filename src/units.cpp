// The group printer and the output buffer it writes into.
#include "units.hpp"

#include <utility>

namespace kuti {

output_buffer::output_buffer(write_function writer)
    : write(std::move(writer)), storage(std::make_unique_for_overwrite<char[]>(capacity))
{
}

void output_buffer::put_decimal(std::uint64_t value)
{
    char digits[20];  // 18446744073709551615 has 20
    char* first = std::end(digits);
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(std::string_view(first, static_cast<std::size_t>(std::end(digits) - first)));
}

void output_buffer::put_label(std::uint64_t counter)
{
    if (counter < 10)
        put("  ");
    else if (counter < 100)
        put(' ');
    put_decimal(counter);
    put('.');
}

void output_buffer::flush()
{
    if (used != 0 && error == 0)
        error = write(std::span<const char>(storage.get(), used));
    used = 0;
}

void print_lower_units(std::int64_t value, output_buffer& out)
{
    for (std::size_t row = 1; row < unit_table.divisor.size(); ++row) {
        const std::int64_t divisor = unit_table.divisor[row];
        if (value >= divisor) {
            out.put(' ');
            out.put_decimal(static_cast<std::uint64_t>(value / divisor));
            out.put(' ');
            out.put(unit_table.word[row]);
            value %= divisor;
        }
    }
    if (value > 0) {
        out.put(' ');
        out.put_decimal(static_cast<std::uint64_t>(value));
    }
}

}  // namespace kuti
