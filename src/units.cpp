// The one piece that no table holds: a lakh count of a thousand or more.
#include "units.hpp"

#include <iterator>

namespace kuti {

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

}  // namespace kuti
