// The program itself, run as a Windows console process with its standard
// streams set up as cmd.exe or a pipeline would: the text-mode conventions
// (carriage return and line feed at every line end, Ctrl-Z ending the input),
// exit statuses, error messages, and how it behaves at the ends of pipes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "model.hpp"
#include "program_cases.hpp"

namespace {

// Owns one handle.
class handle {
public:
    handle() = default;
    explicit handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    handle(handle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    handle& operator=(handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            value = std::exchange(other.value, nullptr);
        }
        return *this;
    }
    ~handle() { reset(); }

    HANDLE get() const { return value; }
    explicit operator bool() const { return value != nullptr; }
    void reset()
    {
        if (value != nullptr)
            CloseHandle(value);
        value = nullptr;
    }

private:
    HANDLE value = nullptr;
};

// A file holding `content` byte for byte, removed when the test ends.
struct temporary_file {
    explicit temporary_file(const std::string& content)
    {
        char dir[MAX_PATH];
        char name[MAX_PATH];
        if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "kut", 0, name) == 0)
            std::abort();
        path = name;
        const handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD put = 0;
        if (!file ||
            !WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &put,
                       nullptr) ||
            put != content.size())
            std::abort();
    }
    ~temporary_file() { DeleteFileA(path.c_str()); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    std::string path;
};

// Where a child's standard input or output comes from: a pipe to the test,
// a file or directory opened for it with the given access, or no handle at
// all.
struct stream_source {
    enum class kind { pipe, path, none };
    kind how = kind::pipe;
    std::string path;
    DWORD access = 0;
};

stream_source from_path(std::string path, DWORD access)
{
    return {stream_source::kind::path, std::move(path), access};
}

const stream_source no_handle{stream_source::kind::none, {}, 0};

// The child's end of its stream, inheritable; the test's end of a pipe goes
// to `parent_end` and is not inherited, so that the child sees the pipe close.
handle open_for_child(const stream_source& source, bool child_reads, handle& parent_end)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (source.how == stream_source::kind::none)
        return {};
    if (source.how == stream_source::kind::path) {
        handle file(CreateFileA(source.path.c_str(), source.access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));  // directories too
        if (!file)
            std::abort();
        return file;
    }
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        std::abort();
    handle reading(read_end);
    handle writing(write_end);
    handle& parents = child_reads ? writing : reading;
    SetHandleInformation(parents.get(), HANDLE_FLAG_INHERIT, 0);
    parent_end = std::move(parents);
    return child_reads ? std::move(reading) : std::move(writing);
}

struct child {
    handle process;
    handle in;   // the test's end of its standard input, where that is a pipe
    handle out;  // the test's end of its standard output, where that is a pipe
    handle err;  // the test's end of its standard error
};

// The command line that hands `arguments` to the program as they are: each
// quoted where it holds a space or is empty (none of the tests' holds a quote).
std::string command_line_of(const std::vector<std::string>& arguments)
{
    std::string line = "kuti";
    for (const std::string& argument : arguments) {
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        line += quote ? " \"" + argument + "\"" : " " + argument;
    }
    return line;
}

// Starts kuti with `arguments`, in `directory` when one is given.
child start_kuti(const stream_source& in, const stream_source& out,
                 const std::vector<std::string>& arguments = {}, const char* directory = nullptr)
{
    child c;
    const handle child_in = open_for_child(in, true, c.in);
    const handle child_out = open_for_child(out, false, c.out);
    const handle child_err = open_for_child(stream_source{}, false, c.err);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = child_err.get();
    std::string command = command_line_of(arguments);
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessA(KUTI_PROGRAM, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   directory, &startup, &started);
    EXPECT_TRUE(ok) << "cannot start " << KUTI_PROGRAM << ": error " << GetLastError();
    if (ok) {
        CloseHandle(started.hThread);
        c.process = handle(started.hProcess);
    }
    return c;
}

// Reads a pipe until its writer closes it.
std::string read_until_closed(handle& pipe)
{
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (pipe && ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr) && got != 0)
        text.append(buffer, got);
    pipe.reset();
    return text;
}

// Reads a pipe up to and including the first line feed, within `timeout`.
std::string read_line(const handle& pipe, DWORD timeout_ms)
{
    std::string line;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while ((line.empty() || line.back() != '\n') && GetTickCount64() < deadline) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &waiting, nullptr))
            break;
        if (waiting == 0) {
            Sleep(5);
            continue;
        }
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(pipe.get(), &c, 1, &got, nullptr) || got != 1)
            break;
        line += c;
    }
    return line;
}

void write_text(const handle& pipe, const std::string& text)
{
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(pipe.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
    ASSERT_EQ(put, text.size());
}

// The child's exit code, or nothing if it has not ended within `timeout`
// (it is then killed).
std::optional<DWORD> wait_within(const handle& process, DWORD timeout_ms)
{
    if (!process)
        return std::nullopt;
    if (WaitForSingleObject(process.get(), timeout_ms) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 99);
        WaitForSingleObject(process.get(), INFINITE);
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

struct finished {
    std::string out;
    std::string err;
    long exit_code;  // -1 where the process did not end by itself
};

// Runs kuti to the end with standard error collected; standard input is fed
// with `input` where it is a pipe, standard output collected where it is one.
finished run_kuti(const stream_source& in, const std::string& input, const stream_source& out = {},
                  const std::vector<std::string>& arguments = {}, const char* directory = nullptr)
{
    child c = start_kuti(in, out, arguments, directory);
    finished result{};
    std::thread feeder([&c, &input] {
        if (c.in) {
            DWORD put = 0;
            // kuti may stop reading early, at a token that is no number.
            WriteFile(c.in.get(), input.data(), static_cast<DWORD>(input.size()), &put, nullptr);
            c.in.reset();
        }
    });
    std::thread errors([&c, &result] { result.err = read_until_closed(c.err); });
    if (c.out)
        result.out = read_until_closed(c.out);
    errors.join();
    feeder.join();
    const std::optional<DWORD> code = wait_within(c.process, 30'000);
    result.exit_code = code ? static_cast<long>(*code) : -1;
    return result;
}

finished run_kuti_on_file(const std::string& input, const stream_source& out = {})
{
    const temporary_file file(input);
    return run_kuti(from_path(file.path, GENERIC_READ), "", out);
}

finished run_kuti_on_pipe(const std::string& input)
{
    return run_kuti(stream_source{}, input);
}

// What kuti writes on standard error for `error`, the run-time's errno value.
std::string error_line(const char* what, int error)
{
    return std::string("kuti: ") + what + ": " + std::strerror(error) + "\r\n";
}

using kuti::testing::name_of;
using kuti::testing::program_case;

class Program : public ::testing::TestWithParam<program_case> {};

// Every input ends the run with status 0 and nothing on standard error, read
// from a file and from a pipe alike; every line ends in carriage return and
// line feed.
TEST_P(Program, SpellsTheInputInTextModeFromAFileAndFromAPipe)
{
    const program_case& c = GetParam();
    const finished from_file = run_kuti_on_file(c.input);
    EXPECT_EQ(from_file.out, c.out) << "from a file";
    EXPECT_EQ(from_file.err, "");
    EXPECT_EQ(from_file.exit_code, 0);
    const finished from_pipe = run_kuti_on_pipe(c.input);
    EXPECT_EQ(from_pipe.out, c.out) << "from a pipe";
    EXPECT_EQ(from_pipe.err, "");
    EXPECT_EQ(from_pipe.exit_code, 0);
}

// The examples of every platform, with Windows line ends.
INSTANTIATE_TEST_SUITE_P(
    Examples, Program,
    ::testing::ValuesIn(kuti::testing::with_crlf_line_ends(kuti::testing::program_examples())),
    name_of);

// Lines ending in carriage return and line feed, as Windows editors write
// them; a carriage return alone is white space as before.
INSTANTIATE_TEST_SUITE_P(
    CarriageReturns, Program,
    ::testing::Values(
        program_case{"crlf_lines", "38215\r\n61734902\r\n",
                     "  1. 38 hajar 2 shata 15\r\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\r\n"},
        program_case{"crlf_blank_lines", "\r\n\r\n5\r\n\r\n\r\n-6\r\n", "  1. 5\r\n  2.\r\n"},
        program_case{"no_final_line_break", "1\r\n2", "  1. 1\r\n  2. 2\r\n"},
        program_case{"lone_carriage_returns", "1\r2\r\r\n3\r", "  1. 1\r\n  2. 2\r\n  3. 3\r\n"},
        program_case{"crlf_then_letters", "7\r\nx\r\n8\r\n", "  1. 7\r\n"}),
    name_of);

// A Ctrl-Z byte ends the input: nothing after it is read, numbers included.
INSTANTIATE_TEST_SUITE_P(
    CtrlZ, Program,
    ::testing::Values(program_case{"right_after_a_number",
                                   "38215\x1a"
                                   "61734902\r\n",
                                   "  1. 38 hajar 2 shata 15\r\n"},
                      program_case{"after_a_line",
                                   "5\r\n\x1a"
                                   "6\r\n7\r\n",
                                   "  1. 5\r\n"},
                      program_case{"after_blanks", "5 \t \r\n \x1a 6 7", "  1. 5\r\n"},
                      program_case{"first_byte",
                                   "\x1a"
                                   "1 2 3",
                                   ""},
                      program_case{"after_a_sign",
                                   "4 -\x1a"
                                   "5",
                                   "  1. 4\r\n"},
                      program_case{"last_byte", "1 2\x1a", "  1. 1\r\n  2. 2\r\n"}),
    name_of);

std::string label(int counter)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d.", counter);
    return text;
}

// Far more than one block of input and of output, with carriage return and
// line feed pairs falling across every block boundary; the last number before
// a Ctrl-Z is the last one read.
class LongStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Numbers of 1 to 15 digits and lines of odd and even length, so that
        // the pairs fall on every offset of the reads.
        static const char* const numbers[] = {"123456789012345", "-7", "61734902",      "38215",
                                              "100100",          "9",  "1000000000000", "0"};
        static const char* const spelt[] = {
            " 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45",
            "",
            " 6 kuti 17 lakh 34 hajar 9 shata 2",
            " 38 hajar 2 shata 15",
            " 1 lakh 1 shata",
            " 9",
            " 1 lakh kuti",
            ""};
        for (int counter = 1; counter <= 60'000; ++counter) {
            const std::size_t which = static_cast<std::size_t>(counter) * 7 % 8;
            input += numbers[which];
            input += counter % 3 == 0 ? " " : "\r\n";
            lines += label(counter) + spelt[which] + "\r\n";
        }
        input +=
            "\x1a"
            "5 6 7\r\n";
    }

    std::string input;
    std::string lines;
};

TEST_F(LongStream, FromAFileGivesEveryLine)
{
    const finished run = run_kuti_on_file(input);
    EXPECT_TRUE(run.out == lines) << "the output differs from the expected lines";
    EXPECT_EQ(run.out.size(), lines.size());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(LongStream, FromAPipeGivesEveryLine)
{
    const finished run = run_kuti_on_pipe(input);
    EXPECT_TRUE(run.out == lines) << "the output differs from the expected lines";
    EXPECT_EQ(run.out.size(), lines.size());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

// A Ctrl-Z in a pipe ends the input although the pipe stays open and more
// numbers follow: kuti ends by itself.
TEST(Pipeline, CtrlZEndsTheInputWhileThePipeStaysOpen)
{
    child c = start_kuti(stream_source{}, stream_source{});
    write_text(c.in, "61734902\r\n-4 \x1a 38215\r\n");
    const std::optional<DWORD> code = wait_within(c.process, 10'000);
    ASSERT_TRUE(code.has_value()) << "kuti waited for more input after the Ctrl-Z";
    EXPECT_EQ(*code, 0U);
    EXPECT_EQ(read_until_closed(c.out), "  1. 6 kuti 17 lakh 34 hajar 9 shata 2\r\n  2.\r\n");
    EXPECT_EQ(read_until_closed(c.err), "");
}

// A program that writes a number into kuti's standard input and keeps the
// pipe open gets its line at once, not when the input ends.
TEST(Pipeline, EachLineComesAsSoonAsItsNumberIsComplete)
{
    child c = start_kuti(stream_source{}, stream_source{});
    write_text(c.in, "61734902\r\n");
    EXPECT_EQ(read_line(c.out, 10'000), "  1. 6 kuti 17 lakh 34 hajar 9 shata 2\r\n");
    write_text(c.in, "-4 38215");
    EXPECT_EQ(read_line(c.out, 10'000), "  2.\r\n");
    c.in.reset();
    EXPECT_EQ(read_until_closed(c.out), "  3. 38 hajar 2 shata 15\r\n");
    EXPECT_EQ(read_until_closed(c.err), "");
    EXPECT_EQ(wait_within(c.process, 10'000), std::optional<DWORD>(0));
}

// As with `kuti < numbers | more` left early: the reader goes after one line
// and kuti, which has no broken-pipe signal here, ends at once on the failed
// write with status 1 instead of spelling the whole input.
TEST(Pipeline, ReaderThatLeavesEarlyEndsTheRunPromptly)
{
    std::string input;
    for (int i = 0; i < 2'000'000; ++i)
        input += "123456789012345\r\n";
    const temporary_file file(input);
    child c = start_kuti(from_path(file.path, GENERIC_READ), stream_source{});
    EXPECT_EQ(read_line(c.out, 10'000),
              "  1. 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45\r\n");
    c.out.reset();
    const std::optional<DWORD> code = wait_within(c.process, 10'000);
    ASSERT_TRUE(code.has_value()) << "kuti went on after its reader left";
    EXPECT_EQ(*code, 1U);
    EXPECT_EQ(read_until_closed(c.err), error_line("write error", EPIPE));
}

TEST(ProgramErrors, MissingStandardInputReadsAsEmpty)
{
    const finished run = run_kuti(no_handle, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(ProgramErrors, MissingStandardOutputIsAWriteErrorWithStatusOne)
{
    const finished run = run_kuti_on_file("38215\r\n", no_handle);
    EXPECT_EQ(run.err, error_line("write error", EBADF));
    EXPECT_EQ(run.exit_code, 1);
}

// The run-time answers a handle opened for reading only with EBADF, as it
// does a missing one.
TEST(ProgramErrors, ReadOnlyStandardOutputIsAWriteErrorWithStatusOne)
{
    const temporary_file output("");
    const finished run =
        run_kuti_on_file("38215 61734902\r\n", from_path(output.path, GENERIC_READ));
    EXPECT_EQ(run.err, error_line("write error", EBADF));
    EXPECT_EQ(run.exit_code, 1);
}

TEST(ProgramErrors, NoOutputNoErrorWhenThereIsNothingToWrite)
{
    // The run writes nothing, so an output that cannot be written costs
    // nothing.
    const temporary_file output("");
    const finished run = run_kuti_on_file("x 1 2", from_path(output.path, GENERIC_READ));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

// A handle that can be opened but not read: the lines due are none, the
// error is reported.
TEST(ProgramErrors, DirectoryAsStandardInputIsAReadErrorWithStatusOne)
{
    char dir[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0U);
    const finished run = run_kuti(from_path(dir, GENERIC_READ), "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, error_line("read error", EINVAL));
    EXPECT_EQ(run.exit_code, 1);
}

// Like a missing one: the run-time answers a handle opened for writing only
// with EBADF.
TEST(ProgramErrors, WriteOnlyStandardInputReadsAsEmpty)
{
    const temporary_file input("38215\r\n");
    const finished run = run_kuti(from_path(input.path, GENERIC_WRITE), "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
}

// The command line: files named as operands, read in the same text mode as
// standard input, and the messages and statuses as Windows shows them. Every
// case runs in a directory of its own holding the files below.
class work_directory {
public:
    work_directory()
    {
        char dir[MAX_PATH];
        char name[MAX_PATH];
        if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "kud", 0, name) == 0)
            std::abort();
        // The name is reserved as a file: a directory takes its place.
        path = name;
        if (!DeleteFileA(path.c_str()) || !CreateDirectoryA(path.c_str(), nullptr))
            std::abort();
        add("one.txt", "38215\r\n61734902\r\n");
        add("two.txt", "-7\r\n100100\r\n");
        add("no_break.txt", "12");  // no line break at its end
        add("carriage_return_at_end.txt", "7\r");
        add("line_feed_first.txt", "\n8\r\n");
        add("digits.txt", "34 5\r\n");
        add("ctrl_z.txt",
            "5\r\n\x1a"
            "6\r\n");
        add("stops.txt", "5 x 6\r\n");
        add("-x", "9\r\n");
        if (!CreateDirectoryA((path + "\\dir").c_str(), nullptr))
            std::abort();
    }
    ~work_directory()
    {
        for (const std::string& file : files)
            DeleteFileA(file.c_str());
        RemoveDirectoryA((path + "\\dir").c_str());
        RemoveDirectoryA(path.c_str());
    }
    work_directory(const work_directory&) = delete;
    work_directory& operator=(const work_directory&) = delete;

    std::string path;

private:
    void add(const char* name, const std::string& content)
    {
        files.push_back(path + "\\" + name);
        const handle file(CreateFileA(files.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD put = 0;
        if (!file ||
            !WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &put,
                       nullptr) ||
            put != content.size())
            std::abort();
    }

    std::vector<std::string> files;
};

// `text` with every line feed written as carriage return and line feed, as
// the run-time's text mode writes it.
std::string crlf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The lines kuti writes for `numbers`, one run.
std::string lines_of(const std::string& numbers)
{
    return crlf(kuti::model::spell(numbers));
}

std::string file_error(const std::string& name, int error)
{
    return "kuti: " + name + ": " + std::strerror(error) + "\r\n";
}

std::string unrecognized(const std::string& option)
{
    return "kuti: unrecognized option '" + option +
           "'\r\nTry 'kuti --help' for more information.\r\n";
}

struct command_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string standard_input;  // fed through a pipe
    std::string out;
    std::string err;
    long exit_code;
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
    const finished run =
        run_kuti(stream_source{}, c.standard_input, {}, c.arguments, files.path.c_str());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, c.exit_code);
}

// Files in text mode: carriage return and line feed pairs read as line feeds,
// a Ctrl-Z ends its own file only, and no number runs on into the next file.
INSTANTIATE_TEST_SUITE_P(
    TextMode, CommandLine,
    ::testing::Values(command_case{"two_files",
                                   {"one.txt", "two.txt"},
                                   "",
                                   lines_of("38215 61734902 -7 100100"),
                                   "",
                                   0},
                      command_case{"dash_between_two_files",
                                   {"one.txt", "-", "two.txt"},
                                   "3\r\n4",
                                   lines_of("38215 61734902 3 4 -7 100100"),
                                   "",
                                   0},
                      command_case{"file_without_line_break_then_digits",
                                   {"no_break.txt", "digits.txt"},
                                   "",
                                   lines_of("12 34 5"),
                                   "",
                                   0},
                      command_case{"carriage_return_and_line_feed_split_between_files",
                                   {"carriage_return_at_end.txt", "line_feed_first.txt"},
                                   "",
                                   lines_of("7 8"),
                                   "",
                                   0},
                      command_case{"ctrl_z_ends_its_own_file_only",
                                   {"ctrl_z.txt", "digits.txt"},
                                   "",
                                   lines_of("5 34 5"),
                                   "",
                                   0},
                      command_case{"ctrl_z_on_standard_input_named_twice",
                                   {"-", "digits.txt", "-"},
                                   "1\r\n\x1a"
                                   "2\r\n",
                                   lines_of("1 34 5"),
                                   "",
                                   0},
                      command_case{"non_number_ends_the_run_before_the_next_file",
                                   {"stops.txt", "missing.txt"},
                                   "",
                                   lines_of("5"),
                                   "",
                                   0}),
    command_name);

// The messages, in text mode on standard error, and the statuses.
INSTANTIATE_TEST_SUITE_P(
    Messages, CommandLine,
    ::testing::Values(
        command_case{"missing_file_in_the_middle",
                     {"one.txt", "missing.txt", "two.txt"},
                     "",
                     lines_of("38215 61734902 -7 100100"),
                     file_error("missing.txt", ENOENT),
                     1},
        command_case{"directory",
                     {"one.txt", "dir", "two.txt"},
                     "",
                     lines_of("38215 61734902 -7 100100"),
                     file_error("dir", EISDIR),
                     1},
        command_case{"help", {"one.txt", "--help"}, "1", crlf(kuti::usage_text()), "", 0},
        command_case{"version",
                     {"--version"},
                     "1",
                     crlf(std::string("kuti ") + KUTI_VERSION + "\n"),
                     "",
                     0},
        command_case{"end_of_options", {"--", "-x", "-"}, "3", lines_of("9 3"), "", 0},
        command_case{"unknown_option", {"one.txt", "-x"}, "1", "", unrecognized("-x"), 2}),
    command_name);

// The run-time refuses writes to a handle opened for reading only: the run
// stops at the first write, whatever is being read.
TEST(CommandLineWriteFailure, StopsAtOnceWithStatusOne)
{
    const work_directory files;
    const temporary_file output("");
    const finished run = run_kuti(stream_source{}, "", from_path(output.path, GENERIC_READ),
                                  {"one.txt", "missing.txt", "two.txt"}, files.path.c_str());
    EXPECT_EQ(run.err, error_line("write error", EBADF));
    EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
