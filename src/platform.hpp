// Raw access to the standard streams: the only place that knows the platform.
// One implementation per platform (platform_posix.cpp now); the spelling code
// sees nothing but these functions, so tests can feed it from memory instead.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kuti {

// What one read moved: `bytes` read, or 0 with `error` 0 at the end of the input,
// or 0 with a platform error code (errno on POSIX).
struct io_result {
    std::size_t bytes;
    int error;
};

// Reads what is available of standard input, up to `buffer.size()` bytes,
// waiting for at least one. A missing standard input reads as empty.
io_result read_standard_input(std::span<char> buffer);

// Writes all of `bytes` to standard output; returns 0, or the error that
// stopped it.
int write_standard_output(std::span<const char> bytes);

// Writes `text` to standard error, as far as it can: nothing useful is left
// to do when standard error fails too.
void write_standard_error(std::string_view text);

}  // namespace kuti
