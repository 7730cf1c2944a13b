// The Windows standard streams, with descriptors 0 and 1 pointed at files and
// pipes in the run-time's text mode: what the reads hand to the reading loop
// and what the writes leave in the file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <process.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform.hpp"

namespace kuti {
namespace {

// Puts descriptors 0 and 1 back as they were when the test ends.
class StandardStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fflush(stdout);
        saved_input = _dup(0);
        saved_output = _dup(1);
        ASSERT_GE(saved_input, 0);
        ASSERT_GE(saved_output, 0);
        const char* dir = std::getenv("TEMP");
        path = std::string(dir != nullptr ? dir : ".") + "\\kuti-platform-" +
               std::to_string(_getpid()) + ".txt";
    }

    void TearDown() override
    {
        _dup2(saved_input, 0);
        _dup2(saved_output, 1);
        _close(saved_input);
        _close(saved_output);
        _unlink(path.c_str());
    }

    // Descriptor 0 reads a file holding `content`, in text mode.
    void input_from_file(const std::string& content)
    {
        write_file(content);
        const int fd = _open(path.c_str(), _O_RDONLY | _O_TEXT);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(_dup2(fd, 0), 0);
        _close(fd);
    }

    // Descriptor 0 reads a pipe, in text mode, that already holds `content`
    // and stays open; returns the write end.
    int input_from_open_pipe(const std::string& content)
    {
        int ends[2];
        if (_pipe(ends, 65536, _O_TEXT) != 0)
            return -1;
        _setmode(ends[1], _O_BINARY);
        if (_write(ends[1], content.data(), static_cast<unsigned>(content.size())) !=
            static_cast<int>(content.size()))
            return -1;
        _dup2(ends[0], 0);
        _close(ends[0]);
        return ends[1];
    }

    // Descriptor 1 writes a new, empty file, in text mode.
    void output_to_file()
    {
        const int fd =
            _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(_dup2(fd, 1), 0);
        _close(fd);
    }

    void write_file(const std::string& content)
    {
        const int fd =
            _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(_write(fd, content.data(), static_cast<unsigned>(content.size())),
                  static_cast<int>(content.size()));
        _close(fd);
    }

    // The file's bytes as they are, with descriptor 1 put back first.
    std::string file_content()
    {
        _dup2(saved_output, 1);
        std::string content;
        const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
        char buffer[65536];
        int got = 0;
        while (fd >= 0 && (got = _read(fd, buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<std::size_t>(got));
        _close(fd);
        return content;
    }

    // Everything read_standard_input hands over in reads of at most `size`
    // bytes, up to the first read of none; `ends` gets that read's result.
    static std::string read_all(std::size_t size, io_result& ends)
    {
        std::string text;
        std::vector<char> buffer(size);
        for (;;) {
            ends = read_standard_input(buffer);
            if (ends.bytes == 0)
                return text;
            EXPECT_LE(ends.bytes, size);
            text.append(buffer.data(), ends.bytes);
        }
    }

    std::string path;
    int saved_input = -1;
    int saved_output = -1;
};

// A carriage return and line feed pair reads as one line feed, also where the
// pair is split between two reads; a carriage return alone stays.
TEST_F(StandardStreams, CarriageReturnAndLineFeedReadAsOneLineFeed)
{
    const std::string input = "12\r\n\r\n-3 4\r5\r\r\n6\r\n";
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{65536}}) {
        input_from_file(input);
        io_result ends{};
        EXPECT_EQ(read_all(size, ends), "12\n\n-3 4\r5\r\n6\n") << "reads of " << size;
        EXPECT_EQ(ends.error, 0);
    }
}

// A Ctrl-Z ends the input: that read and every one after it hand over
// nothing, although more follows in the file.
TEST_F(StandardStreams, CtrlZInAFileEndsTheInput)
{
    struct {
        std::string input;
        std::string read;
    } const cases[] = {{"38215\x1a"
                        "61734902",
                        "38215"},
                       {"38215 \r\n\x1a\r\n7", "38215 \n"},
                       {"\x1a"
                        "38215",
                        ""},
                       {"38215\r\n\x1a", "38215\n"}};
    for (const auto& c : cases) {
        input_from_file(c.input);
        io_result ends{};
        EXPECT_EQ(read_all(65536, ends), c.read);
        EXPECT_EQ(ends.error, 0);
        char byte = 0;
        const io_result again = read_standard_input(std::span<char>(&byte, 1));
        EXPECT_EQ(again.bytes, 0U) << "read on after the Ctrl-Z";
    }
}

TEST_F(StandardStreams, CtrlZInAnOpenPipeEndsTheInput)
{
    const int writer = input_from_open_pipe("61734902\r\n-4 \x1a 38215\r\n");
    ASSERT_GE(writer, 0);
    // With the pipe still open, a read past the Ctrl-Z would wait for ever:
    // after ten seconds the pipe is closed so that the test fails instead.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool closed_late = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }))
            closed_late = true;
        _close(writer);
    });
    io_result ends{};
    const std::string got = read_all(65536, ends);
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    EXPECT_FALSE(closed_late) << "the reads went on past the Ctrl-Z";
    EXPECT_EQ(got, "61734902\n-4 ");
    EXPECT_EQ(ends.error, 0);
}

// Every line feed goes out as carriage return and line feed, and all of a
// write larger than any buffer of the run-time arrives once.
TEST_F(StandardStreams, LineFeedsAreWrittenAsCarriageReturnAndLineFeed)
{
    output_to_file();
    std::string lines;
    for (int i = 0; i < 30'000; ++i)
        lines += "  1. 6 kuti 17 lakh 34 hajar 9 shata 2\n  2.\n";
    EXPECT_EQ(write_standard_output(lines), 0);
    EXPECT_EQ(write_standard_output(std::string_view("  3. 5\n")), 0);
    std::string expected;
    for (int i = 0; i < 30'000; ++i)
        expected += "  1. 6 kuti 17 lakh 34 hajar 9 shata 2\r\n  2.\r\n";
    expected += "  3. 5\r\n";
    const std::string written = file_content();
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the file differs from the expected lines";
}

TEST_F(StandardStreams, ClosedStandardInputReadsAsEmpty)
{
    _close(0);
    char buffer[16];
    const io_result got = read_standard_input(buffer);
    EXPECT_EQ(got.bytes, 0U);
    EXPECT_EQ(got.error, 0);
}

TEST_F(StandardStreams, ClosedStandardOutputIsAnError)
{
    std::fflush(stdout);
    _close(1);
    EXPECT_EQ(write_standard_output(std::string_view("  1. 5\n")), EBADF);
}

}  // namespace
}  // namespace kuti
