// The one writer of the speller kept out of line: the kuti count of a value
// of sixteen digits or more, which no table of pieces covers.
#include "units.hpp"

namespace kuti {

char* print_large_count(std::uint64_t count, char* to)
{
    return print_lower_units(static_cast<std::int64_t>(count), to);
}

}  // namespace kuti
