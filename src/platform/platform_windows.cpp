// The standard streams and the named input files on Windows, through the C
// run-time's _open, _read and _write. All stay in the run-time's text mode, so
// the run-time itself gives the console conventions: a line feed goes out as
// carriage return and line feed, a carriage return and line feed pair comes in
// as one line feed, and a Ctrl-Z byte in a file or a pipe ends the input.
#include "platform.hpp"

#include <fcntl.h>
#include <io.h>
// Only the affinity mask is needed (libstdc++ has already defined NOMINMAX,
// which keeps std::min and std::max functions).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <thread>

namespace kuti {
namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// _read and _write count in unsigned int and answer in int: one call moves
// at most this much.
constexpr std::size_t largest_transfer = INT_MAX;

unsigned int transfer_size(std::size_t size)
{
    return static_cast<unsigned int>(std::min(size, largest_transfer));
}

// Writes all of `bytes` to descriptor `fd`, going on after short writes;
// returns 0, or the error that stopped it. In text mode the count that comes
// back is of our bytes, not of the carriage returns the run-time added.
int write_all(int fd, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const int put = _write(fd, bytes.data(), transfer_size(bytes.size()));
        if (put > 0) {
            bytes = bytes.subspan(std::min(static_cast<std::size_t>(put), bytes.size()));
            continue;
        }
        if (put == 0)
            return ENOSPC;  // a write that moves nothing would loop forever
        return errno;
    }
    return 0;
}

// Reads what is available of descriptor `fd`. In text mode a read may give
// fewer bytes than asked even though more follow, but 0 bytes only at the end
// of the input: at the end of the file or pipe, at a Ctrl-Z, and on every read
// after a Ctrl-Z.
io_result read_some(int fd, std::span<char> buffer)
{
    const int got = _read(fd, buffer.data(), transfer_size(buffer.size()));
    if (got >= 0)
        return {static_cast<std::size_t>(got), 0};
    return {0, errno};
}

// Whether descriptor `fd` is a regular file, whose reads never wait.
bool is_regular_file(int fd)
{
    struct _stat64 status {};
    if (_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG)
        return true;
    return false;
}

// Why `path` could not be opened, given the run-time's `error`: Windows
// refuses to open a directory as a file and the run-time calls that EACCES,
// which would send the user looking for a permission problem.
int open_error(const char* path, int error)
{
    struct _stat64 status {};
    if (error == EACCES && _stat64(path, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR)
        return EISDIR;
    return error;
}

}  // namespace

io_result read_standard_input(std::span<char> buffer)
{
    const io_result got = read_some(standard_input, buffer);
    // A process started without standard input reads an empty one.
    if (got.error == EBADF)
        return {0, 0};
    return got;
}

bool standard_input_is_regular_file()
{
    return is_regular_file(standard_input);
}

// The run-time's descriptors offer no test that does not read: every read is
// taken to wait, so that a chunk ends where a read's bytes end and every line
// spelt is written before the next read.
bool standard_input_ready()
{
    return false;
}

input_file open_input_file(const char* path)
{
    input_file file;
    file.descriptor = _open(path, _O_RDONLY | _O_TEXT | _O_NOINHERIT);
    if (file.descriptor < 0) {
        file.error = open_error(path, errno);
        return file;
    }
    file.regular = is_regular_file(file.descriptor);
    return file;
}

io_result read_input_file(const input_file& file, std::span<char> buffer)
{
    return read_some(file.descriptor, buffer);
}

bool input_file_ready(const input_file&)
{
    return false;
}

bool read_position(int, std::uint64_t&, std::uint64_t&)
{
    return false;
}

void set_read_position(int, std::uint64_t) {}

io_result read_at(int, std::span<char>, std::uint64_t)
{
    return {0, EINVAL};
}

void close_input_file(input_file& file)
{
    if (file.descriptor >= 0)
        _close(file.descriptor);
    file.descriptor = -1;
}

unsigned usable_cores()
{
    // The process's affinity mask: the cores `start /affinity` left it.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    return std::max(std::thread::hardware_concurrency(), 1U);
}

int write_standard_output(std::span<const char> bytes)
{
    return write_all(standard_output, bytes);
}

void write_standard_error(std::string_view text)
{
    // Nothing useful is left to do if standard error fails too.
    static_cast<void>(write_all(standard_error, text));
}

}  // namespace kuti
