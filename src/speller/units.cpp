// The one writer of the speller kept out of line: the plain spelling, for the
// values that the fast one leaves to it.
#include "units.hpp"

namespace kuti {

char* print_value_out_of_line(std::int64_t value, char* to)
{
    return print_value(value, to);
}

}  // namespace kuti
