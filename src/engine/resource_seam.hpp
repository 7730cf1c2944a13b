// A test seam for the resources the worker pool asks the system for: it
// counts each thread start and pool allocation, and makes a chosen one fail
// as the system would refuse it. Production runs pass no seam.
#pragma once

#include <cstddef>

namespace kuti {

// Makes the thread start or allocation numbered `fail_at` (from 1; 0 for
// none), and with `every_later` all after it too, fail.
struct resource_failure {
    std::size_t fail_at = 0;
    bool every_later = false;
    std::size_t counted = 0;
};

enum class resource { thread, memory };

// Counts a thread start or a pool allocation with `seam`, if any, and throws
// what the system would throw (std::system_error for a thread,
// std::bad_alloc for memory) if the seam makes this one fail.
void acquire(resource_failure* seam, resource what);

}  // namespace kuti
