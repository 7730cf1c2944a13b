// The library's own version, as it was built: what a program that runs with
// it can compare with the KUTI_VERSION_STRING of the headers it was built
// with.
#include "kuti/kuti.h"
#include "kuti/kuti.hpp"

namespace kuti {

std::string_view version() noexcept
{
    return KUTI_VERSION_STRING;
}

}  // namespace kuti

extern "C" const char* kuti_version(void) noexcept
{
    return KUTI_VERSION_STRING;
}
