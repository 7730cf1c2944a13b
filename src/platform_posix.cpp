// The standard streams and the named input files on POSIX systems, through
// open(2), read(2) and write(2).
#include "platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kuti {
namespace {

// Waits until `fd` is ready for `events`. Needed only when a descriptor we
// inherited is non-blocking (a terminal shared with such a program, say):
// there a plain read or write answers EAGAIN instead of waiting.
void wait_until_ready(int fd, short events)
{
    pollfd entry{fd, events, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

// A pipe holds 64 KiB by default: the reader of a larger one can go on
// while kuti spells the next blocks, instead of the two taking turns.
// Linux only, and only as far as the system allows; nothing else changes.
void enlarge_output_pipe()
{
#ifdef F_SETPIPE_SZ
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode))
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

// Writes all of `bytes` to `fd`, going on after short writes and interruptions;
// returns 0, or the error that stopped it.
int write_all(int fd, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(put));
            continue;
        }
        if (put == 0)
            return ENOSPC;  // a write that moves nothing would loop forever
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(fd, POLLOUT);
            continue;
        }
        return errno;
    }
    return 0;
}

// Reads what is available of `fd`, waiting for at least one byte, going on
// after interruptions and, on a non-blocking descriptor, after EAGAIN.
io_result read_some(int fd, std::span<char> buffer)
{
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(fd, POLLIN);
            continue;
        }
        return {0, errno};
    }
}

// Whether `fd` is a regular file, whose reads never wait.
input_kind kind_of(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        return input_kind::regular_file;
    return input_kind::may_wait;
}

}  // namespace

io_result read_standard_input(std::span<char> buffer)
{
    const io_result got = read_some(STDIN_FILENO, buffer);
    // A process started without standard input reads an empty one.
    if (got.error == EBADF)
        return {0, 0};
    return got;
}

input_kind standard_input_kind()
{
    return kind_of(STDIN_FILENO);
}

input_file open_input_file(const char* path)
{
    input_file file;
    do {
        file.descriptor = open(path, O_RDONLY | O_CLOEXEC);
    } while (file.descriptor < 0 && errno == EINTR);  // opening a FIFO may wait
    if (file.descriptor < 0) {
        file.error = errno;
        return file;
    }
    file.kind = kind_of(file.descriptor);
    return file;
}

io_result read_input_file(const input_file& file, std::span<char> buffer)
{
    return read_some(file.descriptor, buffer);
}

void close_input_file(input_file& file)
{
    if (file.descriptor >= 0)
        close(file.descriptor);
    file.descriptor = -1;
}

unsigned usable_cores()
{
#ifdef CPU_COUNT
    // `taskset -c 0 kuti` has one core, however many the machine has.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&cores), 1));
#endif
    return std::max(std::thread::hardware_concurrency(), 1U);
}

int write_standard_output(std::span<const char> bytes)
{
    static const bool enlarged = (enlarge_output_pipe(), true);
    static_cast<void>(enlarged);
    return write_all(STDOUT_FILENO, bytes);
}

void write_standard_error(std::string_view text)
{
    // Nothing useful is left to do if standard error fails too.
    static_cast<void>(write_all(STDERR_FILENO, text));
}

}  // namespace kuti
