// The table of stream cases through the library's doors: kuti::spell_stream
// and spell_stream_report, kuti_spell_stream and kuti_spell_stream_report,
// and the program's engine on its worker threads, each with a
// source that gives the bursts and pauses between them, and checks at each
// pause that the lines due are out.
//
// Built into two programs (tests/CMakeLists.txt): with KUTI_ONE_THREAD_DOORS
// set to 1, the library's four doors, which run on the caller's thread alone
// (labelled one-thread, which the ThreadSanitizer build leaves out); with 0,
// the engine on its worker threads.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kuti/kuti.h"
#include "kuti/kuti.hpp"
#include "stream_speller.hpp"
#include "stream_cases.hpp"

namespace kuti {
namespace {

using testing::stream_case;

// The case's source and sink, as one door's callbacks see them. Reads and
// writes may come from different threads, one at a time each.
class case_run {
public:
    explicit case_run(const stream_case& table_case) : c(table_case) {}

    // Whether a read now would return at once: bytes of the current burst
    // are left, or the input ends or fails there.
    bool ready() const
    {
        std::lock_guard held(lock);
        return at < c.bursts[burst].size() || (burst + 1 == c.bursts.size() && !c.stays_open);
    }

    io_result read(std::span<char> buffer)
    {
        std::lock_guard held(lock);
        if (over) {
            faults += "a read after the source ended\n";
            return {0, 0};
        }
        while (at == c.bursts[burst].size()) {
            // A pause: the lines due must be out before the source goes on.
            if (lines_out < c.due_after(burst)) {
                faults += "before the pause after burst " + std::to_string(burst) + ", " +
                          std::to_string(lines_out) + " lines out instead of " +
                          std::to_string(c.due_after(burst)) + "\n";
            }
            if (burst + 1 == c.bursts.size()) {
                over = true;
                if (c.stays_open)
                    faults +=
                        "a read after the last burst of a source that stays open: it would wait "
                        "for ever\n";
                return {0, c.end == stream_case::ending::read_error ? EIO : 0};
            }
            ++burst;
            at = 0;
        }
        const std::string& text = c.bursts[burst];
        const std::size_t size = std::min(buffer.size(), text.size() - at);
        text.copy(buffer.data(), size, at);
        at += size;
        return {size, 0};
    }

    int write(std::span<const char> bytes)
    {
        std::lock_guard held(lock);
        if (write_failed)
            faults += "a write after a failed write\n";
        if (c.end == stream_case::ending::write_error) {
            write_failed = true;
            return EPIPE;
        }
        output.append(bytes.data(), bytes.size());
        lines_out += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        return 0;
    }

    // What went wrong, the output checked too: empty when nothing did.
    std::string faults_with_output() const
    {
        std::string all = faults;
        if (const std::string differs = c.mismatch(output); !differs.empty())
            all += differs + "\n";
        return all;
    }

    std::size_t lines() const { return lines_out; }

private:
    const stream_case& c;
    mutable std::mutex lock;
    std::size_t burst = 0;
    std::size_t at = 0;
    bool over = false;
    bool write_failed = false;
    std::string output;
    std::size_t lines_out = 0;
    std::string faults;
};

#if KUTI_ONE_THREAD_DOORS
run_outcome::ending expected_ending(const stream_case& c)
{
    switch (c.end) {
    case stream_case::ending::read_error:
        return run_outcome::ending::read_error;
    case stream_case::ending::write_error:
        return run_outcome::ending::write_error;
    case stream_case::ending::finished:
        break;
    }
    return run_outcome::ending::finished;
}
#endif

// Empty when a run that told how it ended, and where, told what the case
// says; otherwise what differs.
std::string ending_mismatch(const stream_case& c, bool stopped, std::uint64_t offset,
                            std::string_view token)
{
    if (c.end != stream_case::ending::finished)
        return {};
    if (stopped != c.stopped)
        return stopped ? "stopped at a token instead of the input's end"
                       : "ended at the input's end instead of at a token";
    if (stopped && (offset != c.stop_offset || token != c.stop_token))
        return "stopped at " + std::to_string(offset) + ", \"" + std::string(token) +
               "\", instead of " + std::to_string(c.stop_offset) + ", \"" + c.stop_token + "\"";
    return {};
}

class StreamCase : public ::testing::TestWithParam<stream_case> {};

#if KUTI_ONE_THREAD_DOORS

TEST_P(StreamCase, ThroughSpellStream)
{
    case_run run(GetParam());
    const run_outcome outcome =
        spell_stream([&run](std::span<char> b) { return run.read(b); },
                     [&run](std::span<const char> b) { return run.write(b); });
    EXPECT_EQ(outcome.end, expected_ending(GetParam()));
    EXPECT_EQ(run.faults_with_output(), "");
}

TEST_P(StreamCase, ThroughSpellStreamReport)
{
    case_run run(GetParam());
    const stream_report report =
        spell_stream_report([&run](std::span<char> b) { return run.read(b); },
                            [&run](std::span<const char> b) { return run.write(b); });
    const stream_report::ending endings[] = {
        report.end == stream_report::ending::not_a_number ? stream_report::ending::not_a_number
                                                          : stream_report::ending::end_of_input,
        stream_report::ending::read_error, stream_report::ending::write_error};
    EXPECT_EQ(report.end, endings[static_cast<int>(GetParam().end)]);
    EXPECT_EQ(ending_mismatch(GetParam(), report.end == stream_report::ending::not_a_number,
                              report.token.offset, report.token.text()),
              "");
    EXPECT_EQ(run.faults_with_output(), "");
}

// The C calls' callbacks, on the case_run given as their context.
std::ptrdiff_t read_case(void* context, char* buffer, std::size_t size, int* error)
{
    const io_result got = static_cast<case_run*>(context)->read(std::span<char>(buffer, size));
    *error = got.error;
    return got.error != 0 ? -1 : static_cast<std::ptrdiff_t>(got.bytes);
}

int write_case(void* context, const char* bytes, std::size_t size)
{
    return static_cast<case_run*>(context)->write(std::span<const char>(bytes, size));
}

TEST_P(StreamCase, ThroughTheCCall)
{
    case_run run(GetParam());
    const kuti_stream_result result = kuti_spell_stream(read_case, &run, write_case, &run);
    const int endings[] = {KUTI_FINISHED, KUTI_READ_ERROR, KUTI_WRITE_ERROR};
    EXPECT_EQ(result.ending, endings[static_cast<int>(GetParam().end)]);
    EXPECT_EQ(result.numbers, run.lines());
    EXPECT_EQ(run.faults_with_output(), "");
}

TEST_P(StreamCase, ThroughTheReportingCCall)
{
    case_run run(GetParam());
    const kuti_stream_report result = kuti_spell_stream_report(read_case, &run, write_case, &run);
    const int finished = GetParam().stopped ? int{KUTI_NOT_A_NUMBER} : int{KUTI_FINISHED};
    const int endings[] = {finished, KUTI_READ_ERROR, KUTI_WRITE_ERROR};
    EXPECT_EQ(result.ending, endings[static_cast<int>(GetParam().end)]);
    EXPECT_EQ(ending_mismatch(GetParam(), result.ending == KUTI_NOT_A_NUMBER, result.token_offset,
                              std::string_view(result.token, result.token_size)),
              "");
    EXPECT_EQ(result.numbers, run.lines());
    EXPECT_EQ(run.faults_with_output(), "");
}

#else
// The program's engine: a pipe that says whether a read would wait, spelt on
// the worker threads wherever its first chunk comes whole.
TEST_P(StreamCase, ThroughTheEngineOnWorkerThreads)
{
    for (const unsigned threads : {2U, 8U}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        case_run run(GetParam());
        std::optional<input_outcome> outcome;
        {
            stream_speller speller([&run](std::span<const char> b) { return run.write(b); },
                                   {threads, 512, nullptr, true});
            outcome = speller.spell([&run](std::span<char> b) { return run.read(b); },
                                    input_kind::may_wait, [&run] { return run.ready(); });
            speller.flush();
        }
        const input_outcome::ending endings[] = {input_outcome::ending::end_of_input,
                                                 input_outcome::ending::read_error,
                                                 input_outcome::ending::write_error};
        if (GetParam().end == stream_case::ending::finished) {
            EXPECT_TRUE(outcome->end == input_outcome::ending::end_of_input ||
                        outcome->end == input_outcome::ending::not_a_number);
            EXPECT_EQ(
                ending_mismatch(GetParam(), outcome->end == input_outcome::ending::not_a_number,
                                outcome->token.offset, outcome->token.text()),
                "");
        } else {
            EXPECT_EQ(outcome->end, endings[static_cast<int>(GetParam().end)]);
        }
        EXPECT_EQ(run.faults_with_output(), "");
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, StreamCase, ::testing::ValuesIn(testing::load_stream_cases()),
                         [](const ::testing::TestParamInfo<stream_case>& param) {
                             return testing::test_name_of(param.param);
                         });

}  // namespace
}  // namespace kuti
