// The rules of a run over several inputs (program_run.hpp) through a host
// that plays each input's outcome from a script and records, in order, what
// the run asked of it: which input is read when, when the lines so far go
// out, and every message and status. Also glibc's words that npx kuti's
// module gives where its C library words an error otherwise.
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "program_run.hpp"

namespace {

using ending = kuti::input_outcome::ending;

// With the default error of 0 this stands for an ending that no system error caused; the
// read_error and write_error entries of the table pass an errno value as well.
kuti::input_outcome ends(ending end, int error = 0)
{
    return {end, error};
}

// The text must fit in the outcome's first_bytes, since the copy below checks no bound; the
// longest token scripted here is the three bytes of 1x".
kuti::input_outcome token_at(std::uint64_t offset, std::string_view text)
{
    kuti::input_outcome outcome{ending::not_a_number, 0};
    outcome.token.offset = offset;
    // The size goes with the bytes because no terminator is copied: for "x" only one byte of
    // first_bytes is filled and size is 1.
    outcome.token.size = text.size();
    std::memcpy(outcome.token.first_bytes.data(), text.data(), text.size());
    return outcome;
}

// Plays the outcomes of `script` ("-" for standard input; any input not in
// it ends well) and writes down each call: "flush", "open NAME", "stdin",
// "out: TEXT" and "err: TEXT". From the flush numbered `failing_flush` (from
// 1) on, every flush fails with `flush_error`, as a writer that failed once
// stays failed.
class scripted_host final : public kuti::program_host {
public:
    std::map<std::string, kuti::input_outcome> script;
    // Flushes are counted from 1, which leaves 0 free to mean that none fails.
    int failing_flush = 0;
    int flush_error = 0;
    // Unlike flush_error, this is returned by write_output on every call, so 0 stands for success.
    int output_error = 0;
    // Compared whole with the expected list, so a call too many, one missing or two swapped all
    // fail a case.
    std::vector<std::string> calls;

    // The host does not remember that standard input was read: a second request would be recorded
    // as a second "stdin". That is how the table shows that the run itself asks only once.
    kuti::input_outcome spell_standard_input() override
    {
        calls.emplace_back("stdin");
        return outcome_of("-");
    }
    kuti::input_outcome spell_file(const std::string& name) override
    {
        calls.push_back("open " + name);
        return outcome_of(name);
    }
    int flush() override
    {
        calls.emplace_back("flush");
        // Counted before the comparison, so the first flush is number 1. With failing_flush 2, the
        // first flush returns 0 and the second and later ones return flush_error.
        ++flushes;
        return failing_flush != 0 && flushes >= failing_flush ? flush_error : 0;
    }
    int write_output(std::string_view text) override
    {
        // Recorded before the error is returned, so a write that fails still shows in calls; the
        // help test relies on this.
        calls.push_back("out: " + std::string(text));
        return output_error;
    }
    void write_error(std::string_view text) override
    {
        calls.push_back("err: " + std::string(text));
    }

private:
    // Looks up with find, as operator[] would insert an entry and could not be used in a const
    // method.
    kuti::input_outcome outcome_of(const std::string& name) const
    {
        const auto found = script.find(name);
        return found == script.end() ? ends(ending::end_of_input) : found->second;
    }

    int flushes = 0;
};

// Expected messages take their words from kuti::reason_text, not from literals, so the cases hold
// whatever the C library calls an error.
std::string reason(int error)
{
    return kuti::reason_text(error);
}

// The table fills this by position, so a field added or moved here must be added or moved in every
// entry.
struct run_case {
    // Also becomes part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    // What follows the program's name on a command line; the program's name itself is left out.
    std::vector<const char*> arguments;
    std::map<std::string, kuti::input_outcome> script;
    // Set together with flush_error: if that stayed 0, the chosen flush would still report
    // success.
    int failing_flush;
    int flush_error;
    std::vector<std::string> calls;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// run_case; without it a failing case would be shown as raw bytes.
void PrintTo(const run_case& c, std::ostream* os)
{
    *os << c.name;
}

class RunOnHost : public ::testing::TestWithParam<run_case> {};

TEST_P(RunOnHost, ReadsFlushesAndReportsInOrder)
{
    const run_case& c = GetParam();
    scripted_host host;
    host.script = c.script;
    host.failing_flush = c.failing_flush;
    host.flush_error = c.flush_error;
    // The arguments go through the real parser, so the cases also cover how options and names mix,
    // as in "a --version", where nothing is opened.
    const int status = kuti::run_on_host(host, kuti::parse_command_line(c.arguments));
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(status, c.status);
}

// The statuses are 0 for a run without errors, 1 for a read or write error, 2 for a usage error
// and 3 for a token refused under --strict, which also wins over an earlier read error. To trace
// one entry: with "gone" and "b" and flush 2 failing with ENOSPC, flush 1 succeeds, "gone" fails
// to open, and flush 2 fails before that can be reported. Only the write error is told, "b" is not
// opened and the status is 1.
const run_case run_cases[] = {
    {"StandardInputAloneWhenNoFileIsNamed", {}, {}, 0, 0, {"stdin", "flush"}, 0},
    {"LinesGoOutBeforeEachFileIsOpenedAndStandardInputIsReadOnce",
     {"a", "-", "b", "-"},
     {},
     0,
     0,
     {"flush", "open a", "stdin", "flush", "open b", "flush"},
     0},
    {"AMissingFileBetweenIsReportedAfterTheLinesBeforeItAndTheRunGoesOn",
     {"a", "gone", "b"},
     {{"gone", ends(ending::read_error, ENOENT)}},
     0,
     0,
     {"flush", "open a", "flush", "open gone", "flush", "err: kuti: gone: " + reason(ENOENT) + "\n",
      "flush", "open b", "flush"},
     1},
    {"AFailedReadOfStandardInputIsAReadError",
     {"-", "a"},
     {{"-", ends(ending::read_error, EIO)}},
     0,
     0,
     {"stdin", "flush", "err: kuti: read error: " + reason(EIO) + "\n", "flush", "open a", "flush"},
     1},
    {"ANameInAMessageShowsItsOutsideBytes",
     {"a\tb\xC3\xA9"},
     {{"a\tb\xC3\xA9", ends(ending::read_error, EISDIR)}},
     0,
     0,
     {"flush", "open a\tb\xC3\xA9", "flush",
      "err: kuti: a\\x09b\\xC3\\xA9: " + reason(EISDIR) + "\n", "flush"},
     1},
    {"ATokenThatIsNotANumberEndsTheRunQuietly",
     {"a", "b"},
     {{"a", token_at(3, "x")}},
     0,
     0,
     {"flush", "open a", "flush"},
     0},
    {"StrictReportsTheTokenAfterTheLinesWithTheOffsetInItsOwnInput",
     {"--strict", "a", "b", "c"},
     {{"b", token_at(4, "1x\"")}},
     0,
     0,
     {"flush", "open a", "flush", "open b", "flush",
      "err: kuti: b: not a number at byte offset 4: \"1x\\x22\"\n"},
     3},
    {"StrictNamesStandardInputSo",
     {"--strict", "-"},
     {{"-", token_at(0, "-")}},
     0,
     0,
     {"stdin", "flush", "err: kuti: standard input: not a number at byte offset 0: \"-\"\n"},
     3},
    {"StrictAfterAReadErrorStillEndsWithThree",
     {"--strict", "gone", "-"},
     {{"gone", ends(ending::read_error, ENOENT)}, {"-", token_at(2, "y")}},
     0,
     0,
     {"flush", "open gone", "flush", "err: kuti: gone: " + reason(ENOENT) + "\n", "stdin", "flush",
      "err: kuti: standard input: not a number at byte offset 2: \"y\"\n"},
     3},
    {"AFailedWriteWhileSpellingEndsTheRun",
     {"a", "b"},
     {{"a", ends(ending::write_error, ENOSPC)}},
     0,
     0,
     {"flush", "open a", "err: kuti: write error: " + reason(ENOSPC) + "\n"},
     1},
    {"AFailedFlushBeforeAFileIsOpenedEndsTheRunUnopened",
     {"-", "a"},
     {},
     1,
     EPIPE,
     {"stdin", "flush", "err: kuti: write error: " + reason(EPIPE) + "\n"},
     1},
    {"AFailedFlushBeforeAReadErrorIsReportedInsteadOfIt",
     {"gone", "b"},
     {{"gone", ends(ending::read_error, ENOENT)}},
     2,
     ENOSPC,
     {"flush", "open gone", "flush", "err: kuti: write error: " + reason(ENOSPC) + "\n"},
     1},
    {"AFailedFlushBeforeTheStrictMessageIsReportedInsteadOfIt",
     {"--strict", "-"},
     {{"-", token_at(0, "x")}},
     1,
     ENOSPC,
     {"stdin", "flush", "err: kuti: write error: " + reason(ENOSPC) + "\n"},
     1},
    {"AFailedLastFlushIsAWriteError",
     {"a"},
     {},
     2,
     EIO,
     {"flush", "open a", "flush", "err: kuti: write error: " + reason(EIO) + "\n"},
     1},
    {"VersionIsWrittenWithNothingRead",
     {"a", "--version"},
     {},
     0,
     0,
     {"out: " + kuti::version_text()},
     0},
    {"AUsageErrorReadsNothingAndEndsWithTwo",
     {"a", "--bogus"},
     {},
     0,
     0,
     {"err: " +
      kuti::usage_error_text(kuti::parse_command_line(std::vector<const char*>{"--bogus"}))},
     2},
};

std::string name_of(const ::testing::TestParamInfo<run_case>& param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunOnHost, ::testing::ValuesIn(run_cases), name_of);

// Kept out of the table because run_case has no field for the note or for output_error.
TEST(RunOnHostHelp, TheNoteFollowsTheHelpAndAFailedWriteIsAWriteError)
{
    const std::vector<const char*> arguments{"--help"};
    scripted_host host;
    EXPECT_EQ(kuti::run_on_host(host, kuti::parse_command_line(arguments), "NOTE\n"), 0);
    // One entry holds both texts, so help and note must go out in a single write, with no flush
    // after it.
    EXPECT_EQ(host.calls, std::vector<std::string>{"out: " + kuti::usage_text() + "NOTE\n"});

    scripted_host failing;
    failing.output_error = ENOSPC;
    // Run without a note, so the expected output is the usage text alone.
    EXPECT_EQ(kuti::run_on_host(failing, kuti::parse_command_line(arguments)), 1);
    EXPECT_EQ(failing.calls,
              (std::vector<std::string>{"out: " + kuti::usage_text(),
                                        "err: kuti: write error: " + reason(ENOSPC) + "\n"}));
}

#if defined(__GLIBC__)
// npx kuti's module says what the program says on Linux: each of the words
// it takes in place of wasi-libc's is glibc's own.
TEST(ReasonText, TheModulesWordsAreGlibcs)
{
    // Counts the words compared, as the loop alone would pass if the function gave null for every
    // error.
    int listed = 0;
    for (int error = 1; error < 200; ++error) {
        if (const char* words = kuti::glibc_words_where_wasi_differs(error)) {
            // Compares the characters, not the pointers, and uses strerror's text at once, since a
            // later call may overwrite it.
            EXPECT_STREQ(words, std::strerror(error)) << "error " << error;
            ++listed;
        }
    }
    EXPECT_GT(listed, 0);
}
#endif

}  // namespace
