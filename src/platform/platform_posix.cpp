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
#include <charconv>
#include <string>
#include <string_view>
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
// while kuti spells the next blocks, and the writer into one kuti reads can
// go on while kuti's threads spell, instead of the two taking turns.
// Linux only, and only as far as the system allows; nothing else changes.
void enlarge_pipe(int fd)
{
#ifdef F_SETPIPE_SZ
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode))
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    static_cast<void>(fd);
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

// Whether a read of `fd` would return at once: bytes are waiting, or the
// end (a pipe whose writers are gone), or an error.
bool ready_to_read(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

// Whether `fd` is a regular file, whose reads never wait.
bool is_regular_file(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        return true;
    return false;
}

// The start of the file at `path`, up to 4 KiB, or "" where it cannot be read.
std::string small_file(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    const io_result got = read_some(fd, buffer);
    close(fd);
    text.assign(buffer, got.bytes);
    return text;
}

// How many whole cores the CPU quota of the process's control group, and of
// every group above it, allows, rounded up: cgroup v2's cpu.max holds
// "QUOTA PERIOD", or "max PERIOD" for no limit. 0 where no quota is found.
unsigned quota_cores()
{
    // The line "0::/PATH" of /proc/self/cgroup names the group (a unified
    // hierarchy mounted at /sys/fs/cgroup).
    const std::string membership = small_file("/proc/self/cgroup");
    const std::size_t line = membership.starts_with("0::/") ? 0 : membership.find("\n0::/");
    if (line == std::string::npos)
        return 0;
    const std::size_t start = membership.find('/', line);
    std::string group = membership.substr(start, membership.find('\n', start) - start);
    unsigned fewest = 0;
    for (;;) {
        const std::string limit = small_file("/sys/fs/cgroup" + group + "/cpu.max");
        unsigned long long quota = 0;
        unsigned long long period = 0;
        const char* const end = limit.data() + limit.size();
        const auto [after_quota, quota_error] = std::from_chars(limit.data(), end, quota);
        if (quota_error == std::errc() && after_quota != end && *after_quota == ' ' &&
            std::from_chars(after_quota + 1, end, period).ec == std::errc() && period != 0 &&
            quota != 0) {
            const auto cores = static_cast<unsigned>(
                std::min<unsigned long long>((quota + period - 1) / period, 1U << 16));
            fewest = fewest == 0 ? cores : std::min(fewest, cores);
        }
        const std::size_t parent = group.rfind('/');
        if (group.size() <= 1 || parent == std::string::npos)
            return fewest;
        group.erase(std::max<std::size_t>(parent, 1));
    }
}

}  // namespace

io_result read_standard_input(std::span<char> buffer)
{
    static const bool enlarged = (enlarge_pipe(STDIN_FILENO), true);
    static_cast<void>(enlarged);
    const io_result got = read_some(STDIN_FILENO, buffer);
    // A process started without standard input reads an empty one.
    if (got.error == EBADF)
        return {0, 0};
    return got;
}

bool standard_input_is_regular_file()
{
    return is_regular_file(STDIN_FILENO);
}

bool standard_input_ready()
{
    return ready_to_read(STDIN_FILENO);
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
    file.regular = is_regular_file(file.descriptor);
    // A FIFO named as a file is read as standard input is.
    if (!file.regular)
        enlarge_pipe(file.descriptor);
    return file;
}

io_result read_input_file(const input_file& file, std::span<char> buffer)
{
    return read_some(file.descriptor, buffer);
}

bool input_file_ready(const input_file& file)
{
    return ready_to_read(file.descriptor);
}

bool read_position(int descriptor, std::uint64_t& position, std::uint64_t& size)
{
    const off_t at = lseek(descriptor, 0, SEEK_CUR);
    struct stat status {};
    if (at < 0 || fstat(descriptor, &status) != 0)
        return false;
    position = static_cast<std::uint64_t>(at);
    size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    return true;
}

void set_read_position(int descriptor, std::uint64_t position)
{
    static_cast<void>(lseek(descriptor, static_cast<off_t>(position), SEEK_SET));
}

io_result read_at(int descriptor, std::span<char> buffer, std::uint64_t position)
{
    for (;;) {
        const ssize_t got =
            pread(descriptor, buffer.data(), buffer.size(), static_cast<off_t>(position));
        if (got >= 0)
            return {static_cast<std::size_t>(got), 0};
        if (errno != EINTR)
            return {0, errno};
    }
}

void close_input_file(input_file& file)
{
    if (file.descriptor >= 0)
        close(file.descriptor);
    file.descriptor = -1;
}

unsigned usable_cores()
{
    unsigned cores = std::max(std::thread::hardware_concurrency(), 1U);
#ifdef CPU_COUNT
    // `taskset -c 0 kuti` has one core, however many the machine has.
    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    if (sched_getaffinity(0, sizeof affinity, &affinity) == 0)
        cores = static_cast<unsigned>(std::max(CPU_COUNT(&affinity), 1));
#endif
#ifdef __linux__
    // A container given one core's time on a large machine has one core.
    if (const unsigned quota = quota_cores(); quota != 0)
        cores = std::min(cores, quota);
#endif
    return cores;
}

int write_standard_output(std::span<const char> bytes)
{
    static const bool enlarged = (enlarge_pipe(STDOUT_FILENO), true);
    static_cast<void>(enlarged);
    return write_all(STDOUT_FILENO, bytes);
}

void write_standard_error(std::string_view text)
{
    // Nothing useful is left to do if standard error fails too.
    static_cast<void>(write_all(STDERR_FILENO, text));
}

}  // namespace kuti
