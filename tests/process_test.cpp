// The program itself, run as a process with its standard streams set up as a
// shell or a pipeline would: exit statuses, error messages, and how it
// behaves at the ends of pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "launcher.hpp"
#include "model.hpp"
#include "program_cases.hpp"
#ifdef KUTI_STREAM_CASES
#include "stream_cases.hpp"
#endif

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
    // For a pipe: the child's end set non-blocking, as a descriptor shared
    // with such a program may be, and the pipe's capacity (0 leaves it as is).
    bool non_blocking = false;
    int capacity = 0;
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
    if (source.capacity != 0 && fcntl(ends[0], F_SETPIPE_SZ, source.capacity) < 0)
        std::abort();
    // The two ends are separate open files: the flag reaches the child's only.
    if (source.non_blocking) {
        const int child_end = ends[child_reads ? 0 : 1];
        if (fcntl(child_end, F_SETFL, fcntl(child_end, F_GETFL) | O_NONBLOCK) != 0)
            std::abort();
    }
    posix_spawn_file_actions_adddup2(&actions, ends[child_reads ? 0 : 1], target);
    parent_end = ends[child_reads ? 1 : 0];
    return ends[child_reads ? 0 : 1];
}

// The command that runs kuti: the program itself, started through the
// build's launcher (the emulator of a cross build, see launcher.hpp), and all
// of that behind the wrapper named by KUTI_TEST_WRAPPER (a memory checker,
// say), which must pass on the program's exit status and signal and write
// nothing of its own to standard error unless it finds a fault.
std::vector<std::string> kuti_command()
{
    std::vector<std::string> command;
    if (const char* wrapper = std::getenv("KUTI_TEST_WRAPPER"); wrapper != nullptr && *wrapper != 0)
        command.emplace_back(wrapper);
    for (std::string& word : kuti::testing::program_launcher())
        command.push_back(std::move(word));
    command.emplace_back(KUTI_PROGRAM);
    return command;
}

// Starts `command` in a process group of its own, so that a test can end it
// and everything it started.
child start_command(const std::vector<std::string>& command, const stream_source& in,
                    const stream_source& out)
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&c.pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int& fd : child_ends)
        close_fd(fd);
    EXPECT_EQ(failed, 0) << std::strerror(failed);
    return c;
}

child start_kuti(const stream_source& in, const stream_source& out)
{
    return start_command(kuti_command(), in, out);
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
            kill(-pid, SIGKILL);  // the whole process group it leads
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
// Runs `command` to the end, or for at most `limit`, after which its exit
// code is -1.
finished run_command(const std::vector<std::string>& command, const stream_source& in,
                     const stream_source& out = {},
                     std::chrono::seconds limit = std::chrono::seconds(30))
{
    child c = start_command(command, in, out);
    finished result{};
    // kuti writes little to standard error, so reading it second cannot block
    // the child.
    if (c.out >= 0)
        result.out = read_until_closed(c.out);
    result.err = read_until_closed(c.err);
    const std::optional<int> status = wait_within(c.pid, limit);
    result.exit_code = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return result;
}

finished run_kuti(const stream_source& in, const stream_source& out = {})
{
    return run_command(kuti_command(), in, out);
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

using kuti::testing::name_of;
using kuti::testing::program_case;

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

INSTANTIATE_TEST_SUITE_P(Examples, Program, ::testing::ValuesIn(kuti::testing::program_examples()),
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

// The child ends by itself within `timeout`, with status 0 and nothing on
// standard error.
void expect_quiet_success(child& c, std::chrono::seconds timeout)
{
    EXPECT_EQ(read_until_closed(c.err), "");
    const std::optional<int> status = wait_within(c.pid, timeout);
    ASSERT_TRUE(status.has_value()) << "kuti did not end within " << timeout.count() << " s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// Names the cases of a test run on a blocking and a non-blocking stream.
std::string blocking_or_not(const ::testing::TestParamInfo<bool>& param)
{
    return param.param ? "non_blocking" : "blocking";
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
    expect_quiet_success(c, std::chrono::seconds(10));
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

// Input that exercises every reading rule: numbers of many sizes, signs,
// leading zeros, every kind of white space, and enough lines for the labels
// to widen.
std::string varied_input(std::size_t numbers)
{
    static const char* const words[] = {"38215",
                                        "61734902",
                                        "-5",
                                        "+25",
                                        "007",
                                        "10000000",
                                        "1000000000000",
                                        "9223372036854775807",
                                        "18446744073709551617",
                                        "0",
                                        "99999",
                                        "100100",
                                        "5-3",
                                        "123456789012345"};
    static const char* const separators[] = {" ", "\n", "\t", "\r\n", "\v", "\f", "  \n\n"};
    std::string input;
    for (std::size_t i = 0; i < numbers; ++i) {
        input += words[(i * 7 + i / 13) % std::size(words)];
        input += separators[i % std::size(separators)];
    }
    return input;
}

// A program that writes its output a few bytes at a time, pausing between
// writes, so that numbers and separators arrive cut at every place: the
// lines are the same as for the whole input at once. On a non-blocking
// standard input kuti must wait for the next write, not take the pause for
// an error or the end.
class TricklingWriter : public ::testing::TestWithParam<bool> {};

TEST_P(TricklingWriter, GivesTheSameLinesAsTheWholeInput)
{
    stream_source in;
    in.non_blocking = GetParam();
    child c = start_kuti(in, stream_source{});
    const std::string input = varied_input(300);
    std::string output;
    std::thread reader([&] { output = read_until_closed(c.out); });
    for (std::size_t at = 0, size = 1; at < input.size(); at += size, size = size % 5 + 1) {
        write_text(c.in, input.substr(at, size));
        if (HasFatalFailure())
            break;  // kuti has gone
        if (at % 7 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close_fd(c.in);
    reader.join();
    EXPECT_EQ(output, kuti::model::spell(input));
    expect_quiet_success(c, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Pipeline, TricklingWriter, ::testing::Values(false, true),
                         blocking_or_not);

// A reader that takes its output slowly, a little at a time, through a pipe
// of one page: kuti's large writes go through in parts, and on a
// non-blocking standard output the rest must wait until there is room. No
// line is lost or doubled.
class SlowReader : public ::testing::TestWithParam<bool> {};

TEST_P(SlowReader, GetsEveryLine)
{
    const std::string input = varied_input(12000);
    const temporary_file file(input);
    stream_source out;
    out.non_blocking = GetParam();
    out.capacity = 4096;
    child c = start_kuti(from_path(file.path), out);
    std::string output;
    char buffer[1000];
    for (int reads = 0;; ++reads) {
        pollfd entry{c.out, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 30000), 1) << "no output within 30 s";
        const ssize_t got = read(c.out, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        ASSERT_GE(got, 0) << std::strerror(errno);
        if (got == 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
        if (reads % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close_fd(c.out);
    EXPECT_EQ(output, kuti::model::spell(input));
    EXPECT_GT(output.size(), 16 * std::size_t{4096});  // far more than the pipe holds
    expect_quiet_success(c, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Pipeline, SlowReader, ::testing::Values(false, true), blocking_or_not);

// `yes 123456789012345 | kuti | head -n 1` in a real shell: the input never
// ends, so the pipeline ends only if kuti stops when head has left. kuti is
// ended by the broken pipe (status 128 + SIGPIPE as the shell reports it).
TEST(Pipeline, EndlessInputIntoHeadEndsAtTheFirstLine)
{
    std::vector<std::string> command = {
        "/bin/sh", "-c",
        "{ yes 123456789012345 | \"$@\"; echo \"kuti status $?\" >&2; } | head -n 1", "sh"};
    for (const std::string& part : kuti_command())
        command.push_back(part);
    child c = start_command(command, closed, stream_source{});
    const std::string out = read_until_closed(c.out);
    const std::string err = read_until_closed(c.err);
    const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the pipeline went on after head left";
    EXPECT_EQ(out, "  1. 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45\n");
    // Built up by appending: GCC 12 for i686 takes `"..." + std::string` at -O3
    // for an overlapping copy (a false -Wrestrict, made fatal here).
    std::string expected_err = "kuti status ";
    expected_err += std::to_string(128 + SIGPIPE);
    expected_err += '\n';
    EXPECT_EQ(err, expected_err);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// 50 MB written into kuti through a pipe by a program that keeps writing: the
// reader of kuti's output leaves after one line, kuti ends by the broken pipe
// at once, and the writer is told so instead of being left blocked.
TEST(Pipeline, ReaderThatLeavesEarlyStopsAFiftyMegabyteStream)
{
    child c = start_kuti(stream_source{}, stream_source{});
    std::size_t written = 0;
    std::thread writer([&] {
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += "123456789012345\n";
        while (written < 50 * 1024 * 1024) {
            const ssize_t put = write(c.in, block.data(), block.size());
            if (put <= 0)
                break;  // EPIPE: kuti has gone
            written += static_cast<std::size_t>(put);
        }
        close_fd(c.in);
    });
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)),
              "  1. 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45\n");
    close_fd(c.out);
    const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(10));
    writer.join();
    ASSERT_TRUE(status.has_value()) << "kuti went on after its reader left";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE) << "status " << *status;
    EXPECT_LT(written, std::size_t{50} * 1024 * 1024) << "kuti read the whole stream";
    close_fd(c.err);
}

// The command line: files named as operands, "-", the options and the exit
// statuses. Every case runs in a directory of its own holding the files
// below, so that messages name the files as a user typed them.
class work_directory {
public:
    work_directory()
    {
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/kuti-files-XXXXXX";
        if (mkdtemp(path.data()) == nullptr)
            std::abort();
        here = path;
        before = std::filesystem::current_path();
        std::filesystem::current_path(here);
        add("one.txt", "38215 61734902\n");
        add("two.txt", "-7\n100100\n");
        add("no_break.txt", "12");  // no line break at its end
        add("digits.txt", "34 5\n");
        add("stops.txt", "5 x 6\n");
        add("sign_at_end.txt", "4 -");
        add("empty.txt", "");
        add("input.txt", "3 4\n");  // standard input, where a case reads it
        add("-x", "9\n");
        add("--help", "8\n");
        // A name with a control sequence, a quote and a backslash in it.
        add("odd\x1B[2J\"\\.txt", "5 \x01x\n");
        std::filesystem::create_directory("dir");
    }
    ~work_directory()
    {
        std::filesystem::current_path(before);
        std::filesystem::remove_all(here);
    }
    work_directory(const work_directory&) = delete;
    work_directory& operator=(const work_directory&) = delete;

private:
    static void add(const char* name, const std::string& content)
    {
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 ||
            write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            std::abort();
        close(fd);
    }

    std::filesystem::path here;
    std::filesystem::path before;
};

// Runs kuti with `arguments` to the end, as run_kuti does.
finished run_kuti_with(const std::vector<std::string>& arguments, const stream_source& in,
                       const stream_source& out = {})
{
    std::vector<std::string> command = kuti_command();
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_command(command, in, out);
}

// The lines kuti writes for `numbers`, one run.
std::string lines_of(const std::string& numbers)
{
    return kuti::model::spell(numbers);
}

std::string file_error(const std::string& name, int error)
{
    return "kuti: " + name + ": " + std::strerror(error) + "\n";
}

std::string unrecognized(const std::string& option)
{
    return "kuti: unrecognized option '" + option + "'\nTry 'kuti --help' for more information.\n";
}

struct command_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string standard_input;  // the file or directory opened as standard input
    std::string out;
    std::string err;
    int exit_code;
};

void PrintTo(const command_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string command_name(const ::testing::TestParamInfo<command_case>& param)
{
    return param.param.name;
}

class CommandLine : public ::testing::TestWithParam<command_case> {};

TEST_P(CommandLine, ReadsTheOperandsInTurn)
{
    const command_case& c = GetParam();
    const work_directory files;
    const finished run = run_kuti_with(c.arguments, from_path(c.standard_input));
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, c.exit_code);
}

// Files and standard input read in turn as one run: the labels go on, and the
// end of a file ends its last number.
INSTANTIATE_TEST_SUITE_P(
    Operands, CommandLine,
    ::testing::Values(command_case{"no_operand", {}, "input.txt", lines_of("3 4"), "", 0},
                      command_case{"dash", {"-"}, "input.txt", lines_of("3 4"), "", 0},
                      command_case{"two_files",
                                   {"one.txt", "two.txt"},
                                   "input.txt",
                                   lines_of("38215 61734902 -7 100100"),
                                   "",
                                   0},
                      command_case{"dash_between_two_files",
                                   {"one.txt", "-", "two.txt"},
                                   "input.txt",
                                   lines_of("38215 61734902 3 4 -7 100100"),
                                   "",
                                   0},
                      command_case{"file_without_line_break_then_digits",
                                   {"no_break.txt", "digits.txt"},
                                   "input.txt",
                                   lines_of("12 34 5"),
                                   "",
                                   0},
                      command_case{"same_file_twice",
                                   {"no_break.txt", "no_break.txt"},
                                   "input.txt",
                                   lines_of("12 12"),
                                   "",
                                   0},
                      command_case{"standard_input_twice_reads_empty_again",
                                   {"-", "one.txt", "-"},
                                   "input.txt",
                                   lines_of("3 4 38215 61734902"),
                                   "",
                                   0},
                      command_case{"empty_files",
                                   {"empty.txt", "one.txt", "empty.txt"},
                                   "input.txt",
                                   lines_of("38215 61734902"),
                                   "",
                                   0},
                      command_case{"non_number_ends_the_run_before_the_next_file",
                                   {"stops.txt", "missing.txt"},
                                   "input.txt",
                                   lines_of("5"),
                                   "",
                                   0},
                      command_case{"sign_at_the_end_of_a_file_ends_the_run",
                                   {"sign_at_end.txt", "digits.txt"},
                                   "input.txt",
                                   lines_of("4"),
                                   "",
                                   0}),
    command_name);

// A file that cannot be opened or read is reported and the run goes on with
// the next; the status is 1.
INSTANTIATE_TEST_SUITE_P(
    FilesThatFail, CommandLine,
    ::testing::Values(command_case{"missing_file_in_the_middle",
                                   {"one.txt", "missing.txt", "two.txt"},
                                   "input.txt",
                                   lines_of("38215 61734902 -7 100100"),
                                   file_error("missing.txt", ENOENT),
                                   1},
                      command_case{"directory",
                                   {"one.txt", "dir", "two.txt"},
                                   "input.txt",
                                   lines_of("38215 61734902 -7 100100"),
                                   file_error("dir", EISDIR),
                                   1},
                      command_case{"every_file_fails",
                                   {"missing.txt", "dir"},
                                   "input.txt",
                                   "",
                                   file_error("missing.txt", ENOENT) + file_error("dir", EISDIR),
                                   1},
                      command_case{"non_number_after_a_failure",
                                   {"missing.txt", "stops.txt", "one.txt"},
                                   "input.txt",
                                   lines_of("5"),
                                   file_error("missing.txt", ENOENT),
                                   1},
                      command_case{"standard_input_fails_with_its_own_message",
                                   {"-", "one.txt"},
                                   "dir",
                                   lines_of("38215 61734902"),
                                   std::string("kuti: read error: ") + std::strerror(EISDIR) + "\n",
                                   1}),
    command_name);

// The options: nothing is read, whatever else the command line names.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        command_case{"help", {"--help"}, "input.txt", kuti::usage_text(), "", 0},
        command_case{"short_help", {"one.txt", "-h"}, "input.txt", kuti::usage_text(), "", 0},
        command_case{"version_cut_short",
                     {"--vers"},
                     "input.txt",
                     std::string("kuti ") + KUTI_VERSION + "\n",
                     "",
                     0},
        command_case{"threads_cut_short",
                     {"--thread=2", "one.txt", "--th", "1"},
                     "input.txt",
                     lines_of("38215 61734902"),
                     "",
                     0},
        command_case{"help_among_files",
                     {"one.txt", "--help", "missing.txt"},
                     "input.txt",
                     kuti::usage_text(),
                     "",
                     0},
        command_case{"version",
                     {"--version"},
                     "input.txt",
                     std::string("kuti ") + KUTI_VERSION + "\n",
                     "",
                     0},
        command_case{"version_before_help",
                     {"--version", "--help"},
                     "input.txt",
                     std::string("kuti ") + KUTI_VERSION + "\n",
                     "",
                     0},
        command_case{"end_of_options",
                     {"--", "-x", "--help", "-"},
                     "input.txt",
                     lines_of("9 8 3 4"),
                     "",
                     0},
        command_case{"unknown_short_option", {"-x"}, "input.txt", "", unrecognized("-x"), 2},
        command_case{"unknown_long_option_among_files",
                     {"one.txt", "--bogus", "missing.txt"},
                     "input.txt",
                     "",
                     unrecognized("--bogus"),
                     2},
        command_case{"unknown_option_before_help",
                     {"-n", "--help"},
                     "input.txt",
                     "",
                     unrecognized("-n"),
                     2}),
    command_name);

// The names and arguments a message repeats are shown as the token of
// --strict is: printable ASCII as it is, every other byte, the double quote
// and the backslash as \xNN, so that no control byte reaches a terminal.
INSTANTIATE_TEST_SUITE_P(
    OutsideBytesInMessages, CommandLine,
    ::testing::Values(
        command_case{"missing_file_with_a_control_sequence",
                     {"no\x1B[2Jsuch"},
                     "input.txt",
                     "",
                     "kuti: no\\x1B[2Jsuch: No such file or directory\n",
                     1},
        command_case{"missing_file_with_utf8_quote_backslash_and_line_feed",
                     {"one.txt", "\xE0\xA6\xAB\"a\\b\n.txt", "two.txt"},
                     "input.txt",
                     lines_of("38215 61734902 -7 100100"),
                     "kuti: \\xE0\\xA6\\xAB\\x22a\\x5Cb\\x0A.txt: No such file or directory\n",
                     1},
        command_case{"strict_names_the_file_as_it_shows_the_token",
                     {"--strict", "one.txt", "odd\x1B[2J\"\\.txt", "two.txt"},
                     "input.txt",
                     lines_of("38215 61734902 5"),
                     "kuti: odd\\x1B[2J\\x22\\x5C.txt: not a number at byte offset 2: \"\\x01x\"\n",
                     3},
        command_case{"unrecognized_long_option",
                     {"--\x1B[2Jx"},
                     "input.txt",
                     "",
                     unrecognized("--\\x1B[2Jx"),
                     2},
        command_case{"unrecognized_short_option",
                     {"-\x07"},
                     "input.txt",
                     "",
                     unrecognized("-\\x07"),
                     2},
        command_case{"invalid_number_of_threads",
                     {"-T", "4\x1B[2J"},
                     "input.txt",
                     "",
                     "kuti: invalid number of threads '4\\x1B[2J' for '-T'\n"
                     "Try 'kuti --help' for more information.\n",
                     2}),
    command_name);

// A write that fails ends the run at once, whatever is being read, with one
// message and status 1.
class CommandLineWriteFailure : public ::testing::TestWithParam<std::vector<std::string>> {};

// A case's name in the test's: its operands in turn, "-" as "stdin", each
// option without its dashes, and every other character that is not a letter
// or a digit as "_".
std::string operands_name(const ::testing::TestParamInfo<std::vector<std::string>>& info)
{
    std::string name;
    for (const std::string& operand : info.param) {
        if (!name.empty())
            name += '_';
        if (operand == "-") {
            name += "stdin";
            continue;
        }
        for (const char c : std::string_view(operand).substr(operand.find_first_not_of('-')))
            name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        ? c
                        : '_';
    }
    return name;
}

TEST_P(CommandLineWriteFailure, StopsAtOnceWithStatusOne)
{
    const work_directory files;
    const finished run = run_kuti_with(GetParam(), from_path("input.txt"), from_path("/dev/full"));
    EXPECT_EQ(run.err, write_error(ENOSPC));
    EXPECT_EQ(run.exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineWriteFailure,
    ::testing::Values(std::vector<std::string>{"one.txt"},
                      std::vector<std::string>{"one.txt", "two.txt"},
                      std::vector<std::string>{"one.txt", "missing.txt", "two.txt"},
                      std::vector<std::string>{"-", "one.txt"}, std::vector<std::string>{"--help"},
                      std::vector<std::string>{"--version"}),
    operands_name);

// Standard output and standard error into one pipe, as `kuti ... 2>&1`: each
// message comes after the lines of the numbers before it.
TEST(CommandLineOrder, MessagesFollowTheLinesBeforeThem)
{
    const work_directory files;
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"};
    for (const std::string& part : kuti_command())
        command.push_back(part);
    for (const char* operand : {"one.txt", "missing.txt", "no_break.txt", "dir", "digits.txt"})
        command.emplace_back(operand);
    child c = start_command(command, from_path("input.txt"), stream_source{});
    const std::string out = read_until_closed(c.out);
    close_fd(c.err);
    const std::string lines = lines_of("38215 61734902 12 34 5");
    const std::size_t third_line = lines.find("  3.");
    const std::size_t fourth_line = lines.find("  4.");
    EXPECT_EQ(out, lines.substr(0, third_line) + file_error("missing.txt", ENOENT) +
                       lines.substr(third_line, fourth_line - third_line) +
                       file_error("dir", EISDIR) + lines.substr(fourth_line));
    const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
}

// Opens the FIFO `path` for writing once its reader has opened it; -1 if no
// reader comes within `timeout`.
int open_fifo_for_writing(const char* path, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline)
            return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A FIFO named as a file, whose writer has not come yet: the lines of the
// file before it are out while kuti waits, and each line of the FIFO comes as
// soon as its number is complete, as from standard input.
TEST(CommandLinePipeline, FileOperandThatWaitsGetsTheLinesBeforeIt)
{
    const work_directory files;
    ASSERT_EQ(mkfifo("fifo", 0600), 0) << std::strerror(errno);
    std::vector<std::string> command = kuti_command();
    command.insert(command.end(), {"one.txt", "fifo", "digits.txt"});
    child c = start_command(command, from_path("input.txt"), stream_source{});
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)), "  1. 38 hajar 2 shata 15\n");
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)),
              "  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n");
    int writer = open_fifo_for_writing("fifo", std::chrono::seconds(10));
    ASSERT_GE(writer, 0) << std::strerror(errno);
    write_text(writer, "61734902\n");
    EXPECT_EQ(read_line(c.out, std::chrono::seconds(10)),
              "  3. 6 kuti 17 lakh 34 hajar 9 shata 2\n");
    close_fd(writer);
    EXPECT_EQ(read_until_closed(c.out), "  4. 34\n  5. 5\n");
    expect_quiet_success(c, std::chrono::seconds(10));
}

// At a terminal the end of standard input is a Ctrl-D, after which the
// terminal can be read again. Standard input named a second time reads as
// empty at once: kuti goes on to the next file and ends, instead of waiting
// at the terminal for a second end.
TEST(CommandLinePipeline, StandardInputNamedAgainAtATerminalReadsAsEmpty)
{
    const work_directory files;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string terminal_name = ptsname(terminal);
    std::vector<std::string> command = kuti_command();
    command.insert(command.end(), {"-", "digits.txt", "-"});
    child c = start_command(command, from_path(terminal_name), stream_source{});
    // A line, then the terminal's end-of-file character on a line of its own.
    const cc_t end_of_file = [&] {
        termios settings{};
        return tcgetattr(terminal, &settings) == 0 ? settings.c_cc[VEOF] : cc_t{4};
    }();
    write_text(terminal, std::string("61734902\n") + static_cast<char>(end_of_file));
    EXPECT_EQ(read_until_closed(c.out, std::chrono::seconds(10)), lines_of("61734902 34 5"));
    expect_quiet_success(c, std::chrono::seconds(10));
    close(terminal);
}

// ---------------------------------------------------------------------------
// Large regular files, spelt in chunks by worker threads wherever the process
// may use more than one core: the same lines, endings and failures as on one
// core, whatever chunk a stopping token or a long number falls in.

// kuti held to the first core, where `taskset` is installed: the one-thread
// loop, which the threaded runs must match.
std::optional<std::vector<std::string>> kuti_on_one_core()
{
    if (access("/usr/bin/taskset", X_OK) != 0)
        return std::nullopt;
    std::vector<std::string> command = {"/usr/bin/taskset", "-c", "0"};
    for (const std::string& part : kuti_command())
        command.push_back(part);
    return command;
}

finished run_command_on_file(const std::vector<std::string>& command, const std::string& path,
                             const stream_source& out = {})
{
    return run_command(command, from_path(path), out, std::chrono::seconds(60));
}

struct large_file_case {
    const char* name;
    std::string input;
};

void PrintTo(const large_file_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string large_file_name(const ::testing::TestParamInfo<large_file_case>& param)
{
    return param.param.name;
}

class LargeFile : public ::testing::TestWithParam<large_file_case> {};

// The lines are the model's, status 0 and nothing on standard error, with
// every core and with one.
TEST_P(LargeFile, GivesTheModelsLinesOnAllCoresAndOnOne)
{
    const large_file_case& c = GetParam();
    const temporary_file file(c.input);
    const std::string expected = kuti::model::spell(c.input);
    const finished all_cores = run_command_on_file(kuti_command(), file.path);
    EXPECT_TRUE(all_cores.out == expected)
        << "output differs from the model's (" << all_cores.out.size() << " bytes, expected "
        << expected.size() << ")";
    EXPECT_EQ(all_cores.err, "");
    EXPECT_EQ(all_cores.exit_code, 0);
    if (const auto one_core = kuti_on_one_core()) {
        const finished run = run_command_on_file(*one_core, file.path);
        EXPECT_TRUE(run.out == expected) << "one core: output differs from the model's";
        EXPECT_EQ(run.exit_code, 0);
    }
}

// Numbers enough for a file that kuti spells on its workers: about 2.7 MB,
// well over the 1.5 MiB below which a file is spelt on one thread.
constexpr std::size_t numbers_for_the_workers = 250000;

std::string with_stop_at(std::size_t numbers_before, const char* stop,
                         std::size_t numbers_after = numbers_for_the_workers)
{
    return varied_input(numbers_before) + stop + varied_input(numbers_after);
}

std::string with_long_number(std::size_t digits)
{
    return varied_input(30000) + " -" + std::string(digits, '7') + "+5 " +
           varied_input(numbers_for_the_workers);
}

// The thread count the option sets, below, at and above the cores: the same
// lines, whichever stop or long number the input holds.
TEST(LargeFileThreads, GiveTheModelsLinesWithEveryThreadCount)
{
    const std::string input = with_long_number(100000) + with_stop_at(40000, " - 5");
    const temporary_file file(input);
    const std::string expected = kuti::model::spell(input);
    for (const char* threads : {"-T1", "--threads=3", "-T16"}) {
        std::vector<std::string> command = kuti_command();
        command.emplace_back(threads);
        const finished run = run_command_on_file(command, file.path);
        EXPECT_TRUE(run.out == expected) << threads << ": output differs from the model's";
        EXPECT_EQ(run.err, "") << threads;
        EXPECT_EQ(run.exit_code, 0) << threads;
    }
}

// A large file as standard input, shared with the commands after kuti as a
// script shares it: kuti starts where the command before it left off, and
// the command after it starts where kuti's reads ended, at the end of the
// file, on one thread and on the workers, which read the file by position.
TEST(LargeFileThreads, StandardInputIsLeftWhereTheReadsEnded)
{
    const std::string skipped = "17 ";
    const std::string input = skipped + varied_input(numbers_for_the_workers);
    const temporary_file file(input);
    const std::string expected = kuti::model::spell(input.substr(skipped.size()));
    for (const char* threads : {"-T1", "-T4"}) {
        std::vector<std::string> command = {
            "/bin/sh", "-c",
            "dd bs=3 count=1 of=/dev/null 2>/dev/null; \"$@\"; echo \"left $(wc -c)\"", "sh"};
        for (const std::string& part : kuti_command())
            command.push_back(part);
        command.emplace_back(threads);
        const finished run = run_command_on_file(command, file.path);
        EXPECT_TRUE(run.out == expected + "left 0\n")
            << threads << ": " << run.out.substr(0, 60) << "..."
            << run.out.substr(run.out.size() - 60);
        EXPECT_EQ(run.exit_code, 0) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, LargeFile,
    ::testing::Values(large_file_case{"numbers_only", varied_input(numbers_for_the_workers)},
                      large_file_case{"letter_in_the_first_chunk", with_stop_at(10, " x ")},
                      large_file_case{"letter_midway", with_stop_at(125000, "12abc", 125000)},
                      large_file_case{"sign_alone_near_the_end",
                                      with_stop_at(numbers_for_the_workers, " - 5", 50000)},
                      large_file_case{"number_of_a_million_digits", with_long_number(1000000)},
                      large_file_case{"sign_at_the_very_end",
                                      varied_input(numbers_for_the_workers) + " +"}),
    large_file_name);

// A failed write on a large file ends every thread: the message and status
// 1, within the time limit, not a hang.
TEST(LargeFileErrors, FailedWritesEndTheRunWithTheMessage)
{
    const temporary_file file(varied_input(numbers_for_the_workers));
    struct failing_output {
        stream_source out;
        int error;
    };
    for (const failing_output& f :
         {failing_output{from_path("/dev/full"), ENOSPC}, failing_output{closed, EBADF}}) {
        const finished run = run_command_on_file(kuti_command(), file.path, f.out);
        EXPECT_EQ(run.err, write_error(f.error));
        EXPECT_EQ(run.exit_code, 1) << "-1: it did not end by itself";
    }
}

// A failed write while the input is still open, as in
// `{ echo 5; sleep 10; } | kuti > /dev/full`: the run ends at once with the
// message and status 1, without waiting for more input; on one thread and
// on several.
TEST(Pipeline, FailedWriteEndsTheRunBeforeTheNextRead)
{
    for (const char* threads : {"-T1", "-T4"}) {
        std::vector<std::string> command = kuti_command();
        command.emplace_back(threads);
        child c = start_command(command, stream_source{}, from_path("/dev/full"));
        write_text(c.in, "5\n");
        // The test holds the pipe open: only the failed write can end the run.
        EXPECT_EQ(read_until_closed(c.err, std::chrono::seconds(10)), write_error(ENOSPC))
            << threads;
        const std::optional<int> status = wait_within(c.pid, std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value())
            << threads << ": kuti went on reading after its write failed";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
            << threads << ": status " << *status;
        close_fd(c.in);
    }
}

// Under the limits a machine or a container may set, kuti runs on fewer
// threads, down to one, with the same lines: never an abort. The program is
// run directly, for the limits are its own: not under a wrapper (a memory
// checker needs far more) or an emulator.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool built_with_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool built_with_sanitizer = true;
#else
constexpr bool built_with_sanitizer = false;
#endif
#else
constexpr bool built_with_sanitizer = false;
#endif

std::optional<std::string> why_limits_cannot_be_tried()
{
    if (const char* wrapper = std::getenv("KUTI_TEST_WRAPPER"); wrapper != nullptr && *wrapper != 0)
        return "the program runs under a wrapper";
    if (!kuti::testing::program_launcher().empty())
        return "the program runs under an emulator";
    if (access("/usr/bin/prlimit", X_OK) != 0)
        return "prlimit is not installed";
    if (built_with_sanitizer)
        return "the program is built with a sanitizer, whose run-time needs far more";
    return std::nullopt;
}

// An address space too small for the threads' stacks and the pool: from a
// file and from a pipe, where even one worker thread beside the calling
// thread cannot start.
TEST(ResourceLimits, SmallAddressSpaceMeansFewerThreads)
{
    if (const auto reason = why_limits_cannot_be_tried())
        GTEST_SKIP() << *reason;
    const std::string input = varied_input(numbers_for_the_workers);
    const temporary_file file(input);
    const std::string expected = kuti::model::spell(input);
    struct limit_case {
        const char* limit;
        bool from_pipe;
    };
    for (const limit_case& c :
         {limit_case{"--as=30000000", false}, limit_case{"--as=8000000", false},
          limit_case{"--as=4000000", false}, limit_case{"--as=8000000", true}}) {
        const std::vector<std::string> command = {"/usr/bin/prlimit", c.limit, KUTI_PROGRAM};
        finished run;
        if (c.from_pipe) {
            child k = start_command(command, stream_source{}, stream_source{});
            std::thread feeder([&k, &input] {
                write_text(k.in, input);
                close_fd(k.in);
            });
            run.out = read_until_closed(k.out);
            feeder.join();
            run.err = read_until_closed(k.err);
            const std::optional<int> status = wait_within(k.pid, std::chrono::seconds(30));
            run.exit_code = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        } else {
            run = run_command_on_file(command, file.path);
        }
        EXPECT_TRUE(run.out == expected) << c.limit << (c.from_pipe ? " from a pipe" : "")
                                         << ": output differs from the model's";
        EXPECT_EQ(run.err, "") << c.limit;
        EXPECT_EQ(run.exit_code, 0) << c.limit;
    }
}

// Memory that runs out as the program starts or at its first allocation:
// the address space walked down from 4 MiB in steps of 16 KiB, on one thread
// and on as many as there are cores, to where the program cannot even be
// loaded. Each run spells the numbers with status 0, or says "kuti: memory
// exhausted" with status 1 and no line, or never reaches kuti's code: the
// dynamic loader, which maps the C library and the first thread's
// thread-local storage before anything of kuti (its C++ run-time is linked
// in) runs, says so itself with status 127, and then every smaller limit
// fails the same way. Never std::terminate's abort. The walk must cross both
// edges: from spelling to the message, and from the message to the loader.
TEST(ResourceLimits, MemoryThatRunsOutAtStartIsReportedNeverAnAbort)
{
    if (const auto reason = why_limits_cannot_be_tried())
        GTEST_SKIP() << *reason;
    const std::string input = "7 61734902\n";
    const temporary_file file(input);
    const std::string expected = kuti::model::spell(input);
    const auto loader_refused = [](const finished& run) {
        return run.exit_code == 127 && run.out.empty() &&
               (run.err.find("error while loading shared libraries") != std::string::npos ||
                run.err.find("cannot allocate TLS data structures") != std::string::npos);
    };
    for (const char* threads : {"-T1", "-T0"}) {
        SCOPED_TRACE(threads);
        bool spelt = false;
        bool exhausted = false;
        bool loader_reached = false;
        for (long kib = 4096; kib >= 1024 && !loader_reached; kib -= 16) {
            const std::vector<std::string> command = {
                "/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024), KUTI_PROGRAM, threads};
            const finished run = run_command_on_file(command, file.path);
            if (run.exit_code == 0 && run.out == expected && run.err.empty()) {
                spelt = true;
            } else if (run.exit_code == 1 && run.out.empty() &&
                       run.err == "kuti: memory exhausted\n") {
                exhausted = true;
            } else if (loader_refused(run)) {
                loader_reached = true;
            } else {
                ADD_FAILURE() << "at " << kib << " KiB: status " << run.exit_code << ", output \""
                              << run.out << "\", error \"" << run.err << "\"";
            }
            if (kib == 4096) {
                EXPECT_TRUE(spelt) << "4 MiB should be enough to spell two numbers";
            }
        }
        EXPECT_TRUE(exhausted) << "no limit gave the message";
        EXPECT_TRUE(loader_reached) << "down to 1 MiB, the loader never refused";
    }
}

// One process for the user, as a container's pids limit would allow: no
// thread can start. Root ignores that limit, so the run is made as the
// unprivileged user nobody, which setpriv needs root to become.
TEST(ResourceLimits, NoThreadsAllowedMeansTheOneThreadLoop)
{
    if (const auto reason = why_limits_cannot_be_tried())
        GTEST_SKIP() << *reason;
    if (access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "setpriv needs root to run kuti as the user nobody";
    const std::string input = varied_input(numbers_for_the_workers);
    const temporary_file file(input);  // opened as root for standard input
    const std::vector<std::string> command = {
        "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
        "/usr/bin/prlimit", "--nproc=1",     KUTI_PROGRAM};
    const finished run = run_command_on_file(command, file.path);
    if (run.exit_code == 126 || run.exit_code == 127)
        GTEST_SKIP() << "the user nobody cannot run " << KUTI_PROGRAM << ": " << run.err;
    EXPECT_TRUE(run.out == kuti::model::spell(input)) << "output differs from the model's";
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

// --strict on named files: every kind of token that is not a number, where
// the second file's first chunk ends and its second half starts, gives the
// lines before it, then one message naming the file, with the token's offset
// in that file and its bytes shown safely, and status 3, at every thread
// count as at one; without --strict the same lines and status 0, quietly
// (at eight threads).
// Later files are not read.
TEST(Strict, ATokenInAFileEndsTheRunWithOneMessageAtEveryThreadCount)
{
    const temporary_file first("5 6 7\n");
    const temporary_file absent_after("8\n");
    const std::vector<std::pair<std::string, std::string>> tokens = {
        {"-", "-"},
        {"-\t", "-"},
        {std::string(1, '\0'), "\\x00"},
        {"\xEF\xBB\xBF"
         "5",
         "\\xEF\\xBB\\xBF5"},
        {"a\x1B[31m\"\\", "a\\x1B[31m\\x22\\x5C"},
        {std::string(50, 'z'), std::string(40, 'z')},
    };
    for (const auto& [token, shown] : tokens) {
        for (const std::size_t at : {std::size_t{65536}, std::size_t{32769}}) {
            std::string text;
            while (text.size() < at)
                text += "1 ";
            text.resize(at - 1);
            text += ' ';
            const std::string input = text + token + " 9 9\n" + text;
            const temporary_file second(input);
            const std::string expected_lines = lines_of("5 6 7\n" + text);
            const std::string message = "kuti: " + second.path + ": not a number at byte offset " +
                                        std::to_string(at) + ": \"" + shown + "\"\n";
            for (const char* const threads : {"1", "2", "8"}) {
                const std::string where =
                    testing::PrintToString(token) + " at " + std::to_string(at) + ", -T" + threads;
                const finished strict = run_kuti_with(
                    {"--strict", "-T", threads, first.path, second.path, absent_after.path},
                    stream_source{});
                EXPECT_EQ(strict.exit_code, 3) << where;
                EXPECT_TRUE(strict.out == expected_lines) << where;
                EXPECT_EQ(strict.err, message) << where;
                if (std::string_view(threads) != "8")
                    continue;
                const finished quiet = run_kuti_with(
                    {"-T", threads, first.path, second.path, absent_after.path}, stream_source{});
                EXPECT_EQ(quiet.exit_code, 0) << where;
                EXPECT_TRUE(quiet.out == expected_lines) << where;
                EXPECT_EQ(quiet.err, "") << where;
            }
        }
    }
}

#ifdef KUTI_STREAM_CASES

// The table of stream cases through the program over real pipes, at one,
// two and eight threads: a writer gives the bursts and, at each pause, waits
// until the lines due have come out of kuti before it goes on; a source that
// stays open is left open until kuti has ended by itself.
struct program_stream_case {
    kuti::testing::stream_case c;
    unsigned threads;
    bool strict;  // with --strict
};

void PrintTo(const program_stream_case& p, std::ostream* os)
{
    *os << p.c.name << " at -T" << p.threads << (p.strict ? " with --strict" : "");
}

// What --strict says of a token that is not a number in standard input.
std::string strict_message(std::uint64_t offset, const std::string& token)
{
    std::string shown;
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return "kuti: standard input: not a number at byte offset " + std::to_string(offset) + ": \"" +
           shown + "\"\n";
}

class ProgramStreamCase : public ::testing::TestWithParam<program_stream_case> {};

TEST_P(ProgramStreamCase, OverPipes)
{
    const kuti::testing::stream_case& c = GetParam().c;
    std::vector<std::string> command = kuti_command();
    command.insert(command.end(), {"-T", std::to_string(GetParam().threads)});
    if (GetParam().strict)
        command.emplace_back("--strict");
    child kuti = start_command(command, stream_source{}, stream_source{});
    const bool write_fails = c.end == kuti::testing::stream_case::ending::write_error;
    if (write_fails)
        close_fd(kuti.out);  // the reader is gone before the first line

    // The lines seen so far, and whether the output has ended, as the reader
    // below finds them.
    std::mutex lock;
    std::condition_variable changed;
    std::size_t lines_seen = 0;
    bool output_over = write_fails;
    std::string faults;
    const auto wait_for = [&](auto done) {
        std::unique_lock held(lock);
        return changed.wait_for(held, std::chrono::seconds(10), [&] { return done(); });
    };
    std::thread writer([&] {
        for (std::size_t burst = 0; burst < c.bursts.size(); ++burst) {
            const std::string& text = c.bursts[burst];
            // kuti may end, or its reader leave, before every byte is taken.
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t put = write(kuti.in, text.data() + done, text.size() - done);
                if (put <= 0)
                    break;
                done += static_cast<std::size_t>(put);
            }
            const std::size_t due = c.due_after(burst);
            if (!wait_for([&] { return lines_seen >= due || output_over; })) {
                const std::lock_guard held(lock);
                faults += "no " + std::to_string(due) + " lines within 10 s after burst " +
                          std::to_string(burst) + "\n";
            }
        }
        // A source that stays open is closed only once kuti has ended by
        // itself, or when the test gives up on it.
        if (c.stays_open && !wait_for([&] { return output_over; })) {
            const std::lock_guard held(lock);
            faults +=
                "kuti did not end within 10 s of the last burst while its input stayed open\n";
        }
        close_fd(kuti.in);
    });
    std::string output;
    if (!write_fails) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(kuti.out, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            output.append(buffer, static_cast<std::size_t>(got));
            const std::lock_guard held(lock);
            lines_seen = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
            changed.notify_all();
        }
        close_fd(kuti.out);
        const std::lock_guard held(lock);
        output_over = true;
        changed.notify_all();
    }
    writer.join();
    const std::string err = read_until_closed(kuti.err);
    const std::optional<int> status = wait_within(kuti.pid, std::chrono::seconds(10));
    EXPECT_EQ(faults, "");
    EXPECT_EQ(c.mismatch(output), "");
    ASSERT_TRUE(status.has_value()) << "kuti did not end";
    if (write_fails) {
        // Ended by the broken pipe, or with the write error if the signal is
        // ignored.
        EXPECT_TRUE(WIFSIGNALED(*status) || (WIFEXITED(*status) && WEXITSTATUS(*status) == 1))
            << "status " << *status;
    } else if (GetParam().strict && c.stopped) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << "status " << *status;
        EXPECT_EQ(err, strict_message(c.stop_offset, c.stop_token));
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        EXPECT_EQ(err, "");
    }
}

std::vector<program_stream_case> program_stream_cases()
{
    std::vector<program_stream_case> cases;
    for (const kuti::testing::stream_case& c : kuti::testing::load_stream_cases()) {
        // A pipe cannot be made to fail a read: stream_cases_test.cpp runs
        // those cases through the library and the engine.
        if (c.end == kuti::testing::stream_case::ending::read_error)
            continue;
        for (const unsigned threads : {1U, 2U, 8U}) {
            for (const bool strict : {false, true})
                cases.push_back({c, threads, strict});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramStreamCase, ::testing::ValuesIn(program_stream_cases()),
                         [](const ::testing::TestParamInfo<program_stream_case>& param) {
                             return kuti::testing::test_name_of(param.param.c) + "_T" +
                                    std::to_string(param.param.threads) +
                                    (param.param.strict ? "_strict" : "");
                         });

#endif

}  // namespace
