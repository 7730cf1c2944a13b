// Raw access to the standard streams and to the files named on the command
// line: the only place that knows the platform. One implementation per
// platform (platform_posix.cpp, platform_windows.cpp).
// The program hands these to its stream engine (engine/stream_speller.hpp), which sees
// nothing but a reader and a writer, so tests can feed it from memory instead.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kuti/kuti.hpp"

namespace kuti {

// Reads what is available of standard input, up to `buffer.size()` bytes,
// waiting for at least one. A missing standard input reads as empty.
io_result read_standard_input(std::span<char> buffer);

// Whether standard input is a regular file, whose reads never wait.
bool standard_input_is_regular_file();

// Whether a read of standard input would return at once, with bytes or at
// its end, rather than wait; false where the system cannot tell.
bool standard_input_ready();

// A file named on the command line, open for reading; `descriptor` is -1 when
// it could not be opened, and `error` then says why.
struct input_file {
    int descriptor = -1;
    bool regular = false;  // a regular file, whose reads never wait
    int error = 0;
};

// Opens the file at `path` for reading, as standard input is read: on Windows
// in the C run-time's text mode. The descriptor is not inherited by programs
// started later.
input_file open_input_file(const char* path);

// Reads what is available of `file`, up to `buffer.size()` bytes, waiting for
// at least one, with the same retries as standard input.
io_result read_input_file(const input_file& file, std::span<char> buffer);

// Whether a read of `file` would return at once, as for standard input.
bool input_file_ready(const input_file& file);

// The descriptor of standard input, for the reads by position below.
inline constexpr int standard_input_descriptor = 0;

// The position in the regular file `descriptor` where its next read reads,
// into `position`, and the file's size, into `size`; false where the system
// gives no reads by position (on Windows, where the C run-time's text mode
// stands between), or the descriptor has no position.
bool read_position(int descriptor, std::uint64_t& position, std::uint64_t& size);

// Reads up to `buffer.size()` bytes of the regular file `descriptor` from
// `position`, neither using nor moving its own position, so that threads
// may read it at once; with the same retries as the reads above. Only
// where read_position gives a position.
io_result read_at(int descriptor, std::span<char> buffer, std::uint64_t position);

// Moves the position of the regular file `descriptor` to `position`, where
// its next read then reads; only where read_position gives a position.
void set_read_position(int descriptor, std::uint64_t position);

// Closes `file`, if it is open.
void close_input_file(input_file& file);

// How many cores the process may keep busy: its CPU affinity where the
// system has one, else the machine's count; on Linux no more than its
// control group's CPU quota (cgroup v2 cpu.max) allows; at least 1.
unsigned usable_cores();

// Writes all of `bytes` to standard output; returns 0, or the error that
// stopped it.
int write_standard_output(std::span<const char> bytes);

// Writes `text` to standard error, as far as it can: nothing useful is left
// to do when standard error fails too.
void write_standard_error(std::string_view text);

}  // namespace kuti
