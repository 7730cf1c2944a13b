// Raw access to the standard streams: the only place that knows the platform.
// One implementation per platform (platform_posix.cpp, platform_windows.cpp).
// The program hands these to the library's stream engine, which sees nothing
// but a reader and a writer, so tests can feed it from memory instead.
#pragma once

#include <span>
#include <string_view>

#include "kuti/kuti.hpp"
#include "stream.hpp"

namespace kuti {

// Reads what is available of standard input, up to `buffer.size()` bytes,
// waiting for at least one. A missing standard input reads as empty.
io_result read_standard_input(std::span<char> buffer);

// Whether standard input is a regular file, whose reads never wait.
input_kind standard_input_kind();

// How many cores the process may run on: its CPU affinity where the system
// has one, else the machine's count; at least 1.
unsigned usable_cores();

// Writes all of `bytes` to standard output; returns 0, or the error that
// stopped it.
int write_standard_output(std::span<const char> bytes);

// Writes `text` to standard error, as far as it can: nothing useful is left
// to do when standard error fails too.
void write_standard_error(std::string_view text);

}  // namespace kuti
