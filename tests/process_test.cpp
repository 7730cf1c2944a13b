// The program itself, run as a process with its standard streams set up as a
// shell or a pipeline would: exit statuses, error messages, and how it
// behaves at the ends of pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// The tests write into pipes whose reader may be gone; they want EPIPE, not
// the signal. Children get the default action back at start.
const bool sigpipe_ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Where a child's standard input or output comes from: a pipe to the test,
// a path opened for it, or nothing at all.
struct stream_source {
    enum class kind { pipe, path, closed };
    kind how = kind::pipe;
    std::string path;
};

stream_source from_path(std::string path)
{
    return {stream_source::kind::path, std::move(path)};
}

const stream_source closed{stream_source::kind::closed, {}};

struct child {
    pid_t pid = -1;
    int in = -1;   // write end of its standard input, where that is a pipe
    int out = -1;  // read end of its standard output, where that is a pipe
    int err = -1;  // read end of its standard error
};

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Sets up the child's descriptor `target`; returns the child's end of a pipe,
// which the parent closes once the child has started, or -1.
int set_up_stream(posix_spawn_file_actions_t& actions, int target, const stream_source& source,
                  int flags, int& parent_end)
{
    if (source.how == stream_source::kind::closed) {
        posix_spawn_file_actions_addclose(&actions, target);
        return -1;
    }
    if (source.how == stream_source::kind::path) {
        posix_spawn_file_actions_addopen(&actions, target, source.path.c_str(), flags, 0);
        return -1;
    }
    // Both ends are close-on-exec; dup2 gives the child its own copy.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    const bool child_reads = target == STDIN_FILENO;
    posix_spawn_file_actions_adddup2(&actions, ends[child_reads ? 0 : 1], target);
    parent_end = ends[child_reads ? 1 : 0];
    return ends[child_reads ? 0 : 1];
}

child start_kuti(const stream_source& in, const stream_source& out)
{
    child c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int child_ends[] = {set_up_stream(actions, STDIN_FILENO, in, O_RDONLY, c.in),
                        set_up_stream(actions, STDOUT_FILENO, out, O_WRONLY, c.out),
                        set_up_stream(actions, STDERR_FILENO, stream_source{}, O_WRONLY, c.err)};

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    char program[] = KUTI_PROGRAM;
    char* argv[] = {program, nullptr};
    const int failed = posix_spawn(&c.pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int& fd : child_ends)
        close_fd(fd);
    EXPECT_EQ(failed, 0) << std::strerror(failed);
    return c;
}

// Reads `fd` until end-of-file, or until `timeout` passes without data.
std::string read_until_closed(int& fd, std::chrono::seconds timeout = std::chrono::seconds(30))
{
    std::string text;
    char buffer[65536];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(timeout.count() * 1000));
        if (ready == 0) {
            ADD_FAILURE() << "no end of output within " << timeout.count() << " s";
            break;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close_fd(fd);
    return text;
}

// Reads `fd` up to and including the first line feed, within `timeout`.
std::string read_line(int fd, std::chrono::seconds timeout)
{
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(timeout.count() * 1000)) != 1 || read(fd, &c, 1) != 1)
            break;
        line += c;
    }
    return line;
}

// The child's wait status, or nothing if it has not ended within `timeout`
// (it is then killed).
std::optional<int> wait_within(pid_t pid, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// A file holding `content`, removed when the test ends.
struct temporary_file {
    explicit temporary_file(const std::string& content)
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/kuti-test-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0)
            std::abort();
        for (std::size_t done = 0; done < content.size();) {
            const ssize_t put = write(fd, content.data() + done, content.size() - done);
            if (put <= 0)
                std::abort();
            done += static_cast<std::size_t>(put);
        }
        close(fd);
    }
    ~temporary_file() { unlink(path.c_str()); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    std::string path;
};

struct finished {
    std::string out;
    std::string err;
    int exit_code;  // -1 where the process did not exit by itself
};

// Runs kuti to the end with standard error collected and standard input and
// output as given; standard output is collected where it is a pipe.
finished run_kuti(const stream_source& in, const stream_source& out = {})
{
    child c = start_kuti(in, out);
    finished result{};
    // kuti writes little to standard error, so reading it second cannot block
    // the child.
    if (c.out >= 0)
        result.out = read_until_closed(c.out);
    result.err = read_until_closed(c.err);
    const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(30));
    result.exit_code = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return result;
}

finished run_kuti_on(const std::string& input, const stream_source& out = {})
{
    const temporary_file file(input);
    return run_kuti(from_path(file.path), out);
}

std::string write_error(int error)
{
    return std::string("kuti: write error: ") + std::strerror(error) + "\n";
}

struct program_case {
    const char* name;
    std::string input;
    std::string out;
};

void PrintTo(const program_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string name_of(const ::testing::TestParamInfo<program_case>& param)
{
    return param.param.name;
}

class Program : public ::testing::TestWithParam<program_case> {};

// Every input ends the run with status 0 and nothing on standard error,
// whether it ends at the end of the input or at a token that is no number.
TEST_P(Program, SpellsTheInputAndExitsWithStatusZero)
{
    const program_case& c = GetParam();
    const finished run = run_kuti_on(c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Program,
    ::testing::Values(
        program_case{"two_numbers", "38215 61734902\n",
                     "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n"},
        program_case{"empty", "", ""},
        program_case{"white_space_only", " \n\t\r\n", ""},
        program_case{"stops_at_letters", "12abc 5", "  1. 12\n"},
        program_case{"sign_alone", "-", ""},
        program_case{"labels_and_kuti_counts", "0 -5 +25 007 10000000 1000000000000 5-3",
                     "  1.\n  2.\n  3. 25\n  4. 7\n  5. 1 kuti\n  6. 1 lakh kuti\n  7. 5\n  8.\n"},
        program_case{"largest", "9223372036854775807",
                     "  1. 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7\n"},
        program_case{"wraps_beyond_64_bits", "9223372036854775808 18446744073709551617",
                     "  1.\n  2. 1\n"}),
    name_of);

TEST(ProgramErrors, FullDiskIsAWriteErrorWithStatusOne)
{
    const finished run = run_kuti_on("38215 61734902\n", from_path("/dev/full"));
    EXPECT_EQ(run.err, write_error(ENOSPC));
    EXPECT_EQ(run.exit_code, 1);
}

TEST(ProgramErrors, ClosedStandardOutputIsAWriteErrorWithStatusOne)
{
    const finished run = run_kuti_on("38215\n", closed);
    EXPECT_EQ(run.err, write_error(EBADF));
    EXPECT_EQ(run.exit_code, 1);
}

TEST(ProgramErrors, NoOutputNoErrorWhenThereIsNothingToWrite)
{
    // The run writes nothing, so a full disk costs nothing.
    const finished run = run_kuti_on("x 1 2", from_path("/dev/full"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(ProgramErrors, MissingStandardInputReadsAsEmpty)
{
    const finished run = run_kuti(closed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(ProgramErrors, DirectoryAsStandardInputIsAReadErrorWithStatusOne)
{
    const finished run = run_kuti(from_path("/"));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("kuti: read error: ") + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(run.exit_code, 1);
}

void write_text(int fd, const std::string& text)
{
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// A program that writes a number into kuti's standard input and keeps the
// pipe open gets its line at once, not when the input ends.
TEST(Pipeline, EachLineComesAsSoonAsItsNumberIsComplete)
{
    child c = start_kuti(stream_source{}, stream_source{});
    write_text(c.in, "61734902\n");
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)),
              "  1. 6 kuti 17 lakh 34 hajar 9 shata 2\n");
    write_text(c.in, "-4 38215");
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)), "  2.\n");
    close_fd(c.in);
    EXPECT_EQ(read_until_closed(c.out), "  3. 38 hajar 2 shata 15\n");
    EXPECT_EQ(read_until_closed(c.err), "");
    const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// As with `kuti < numbers | head -n 1`: the reader leaves after one line and
// kuti ends at once, by the broken pipe, instead of spelling the whole input.
TEST(Pipeline, ReaderThatLeavesEarlyEndsTheRunPromptly)
{
    std::string input;
    for (int i = 0; i < 2'000'000; ++i)
        input += "123456789012345\n";
    const temporary_file file(input);
    child c = start_kuti(from_path(file.path), stream_source{});
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)),
              "  1. 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45\n");
    close_fd(c.out);
    const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "kuti went on after its reader left";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE) << "status " << *status;
    close_fd(c.err);
}

}  // namespace
