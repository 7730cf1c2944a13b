// The test seam for threads and pool memory.
#include "resource_seam.hpp"

#include <cerrno>
#include <new>
#include <system_error>

namespace kuti {

void acquire(resource_failure* seam, resource what)
{
    if (seam == nullptr)
        return;
    // Counted before the test, so the first call is number 1 and a refused one counts too.
    ++seam->counted;
    // With `fail_at` 3, calls 1 and 2 return and call 3 throws; call 4 returns again unless
    // `every_later` is set.
    if (seam->fail_at == 0 || seam->counted < seam->fail_at ||
        (seam->counted > seam->fail_at && !seam->every_later))
        return;
    if (what == resource::thread)
        throw std::system_error(EAGAIN, std::generic_category(),
                                "thread start refused by the test seam");
    throw std::bad_alloc();
}

}  // namespace kuti
