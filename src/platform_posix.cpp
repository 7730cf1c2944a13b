// The standard streams on POSIX systems, through read(2) and write(2).
#include "platform.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

}  // namespace

io_result read_standard_input(std::span<char> buffer)
{
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(STDIN_FILENO, POLLIN);
            continue;
        }
        // A process started without standard input reads an empty one.
        if (errno == EBADF)
            return {0, 0};
        return {0, errno};
    }
}

int write_standard_output(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(put));
            continue;
        }
        if (put == 0)
            return ENOSPC;  // a write that moves nothing would loop forever
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(STDOUT_FILENO, POLLOUT);
            continue;
        }
        return errno;
    }
    return 0;
}

void report_error(std::string_view what, int error)
{
    std::string line = "kuti: ";
    line += what;
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    // Nothing useful is left to do if standard error fails too.
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace kuti
