// The reading loop on input held in memory: the reading rules, the lines they
// give, and how the loop meets the reader and the writer.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kuti/kuti.hpp"
#include "memory_io.hpp"
#include "output.hpp"

namespace kuti {
namespace {

using testing::spell_in_reads;

struct stream_case {
    const char* name;
    std::string input;
    std::string lines;
};

void PrintTo(const stream_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string name_of(const ::testing::TestParamInfo<stream_case>& param)
{
    return param.param.name;
}

class Reading : public ::testing::TestWithParam<stream_case> {};

// Every case is also fed in reads of every size from one byte up, so that
// each number, sign and separator is met straddling two reads.
TEST_P(Reading, GivesTheSameLinesInReadsOfEverySize)
{
    const stream_case& c = GetParam();
    for (std::size_t size = 1; size <= c.input.size() + 1; ++size) {
        const auto run = spell_in_reads(c.input, size);
        ASSERT_EQ(run.output, c.lines) << "reads of " << size << " bytes";
        ASSERT_EQ(run.outcome.end, run_outcome::ending::finished);
    }
    EXPECT_EQ(spell_in_reads(c.input).output, c.lines) << "whole";
}

std::string s(const char* text, std::size_t size)
{
    return std::string(text, size);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Reading,
    ::testing::Values(
        stream_case{"two_numbers", "38215 61734902",
                    "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n"},
        stream_case{"line_per_number", "38215\n61734902\n",
                    "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n"},
        stream_case{"one_kuti", "10000000", "  1. 1 kuti\n"},
        stream_case{"one_kuti_and_one", "10000001", "  1. 1 kuti 1\n"},
        stream_case{"just_below_a_kuti", "9999999", "  1. 99 lakh 99 hajar 9 shata 99\n"},
        stream_case{"shata_kuti", "1000000000", "  1. 1 shata kuti\n"},
        stream_case{"lakh_kuti", "1000000000000", "  1. 1 lakh kuti\n"},
        stream_case{"no_second_kuti_split", "123456789012345",
                    "  1. 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45\n"},
        stream_case{"zero", "0", "  1.\n"},
        stream_case{"negatives_give_the_label_alone", "-5 -100000000", "  1.\n  2.\n"},
        stream_case{"plus_sign", "+25", "  1. 25\n"},
        stream_case{"leading_zeros", "007", "  1. 7\n"},
        stream_case{"many_leading_zeros", std::string(300, '0') + "61734902",
                    "  1. 6 kuti 17 lakh 34 hajar 9 shata 2\n"}),
    name_of);

// White space of every kind is skipped; lines mean nothing.
INSTANTIATE_TEST_SUITE_P(
    WhiteSpace, Reading,
    ::testing::Values(stream_case{"empty", "", ""},
                      stream_case{"white_space_only", " \t\n\v\f\r", ""},
                      stream_case{"every_separator", "1 2\t3\n4\v5\f6\r7\r\n8",
                                  "  1. 1\n  2. 2\n  3. 3\n  4. 4\n  5. 5\n  6. 6\n  7. 7\n"
                                  "  8. 8\n"},
                      stream_case{"blank_lines", "\n\n 5 \n\n\n6\n\n", "  1. 5\n  2. 6\n"},
                      stream_case{"no_final_line_break", "42", "  1. 42\n"}),
    name_of);

// The first byte that is not part of a number ends it and starts the next
// read; a read that finds no digit ends the run.
INSTANTIATE_TEST_SUITE_P(
    Endings, Reading,
    ::testing::Values(stream_case{"letters_end_the_run", "12abc 5", "  1. 12\n"},
                      stream_case{"comma_ends_the_run", "12,13", "  1. 12\n"},
                      stream_case{"sign_then_space", "- 5", ""},
                      stream_case{"two_signs", "--5", ""}, stream_case{"plus_minus", "+-5", ""},
                      stream_case{"sign_at_the_end", "7 -", "  1. 7\n"},
                      stream_case{"minus_starts_the_next_number", "5-3", "  1. 5\n  2.\n"},
                      stream_case{"plus_starts_the_next_number", "5+3", "  1. 5\n  2. 3\n"},
                      stream_case{"decimal_point", "3.5", "  1. 3\n"},
                      stream_case{"hexadecimal", "0x10", "  1.\n"},
                      stream_case{"byte_order_mark",
                                  "\xEF\xBB\xBF"
                                  "5",
                                  ""},
                      stream_case{"nul_byte", s("5\0 6", 4), "  1. 5\n"},
                      stream_case{"high_byte", "5\xFF 6", "  1. 5\n"},
                      stream_case{"nothing_after_a_failed_read", "1 x 2 3", "  1. 1\n"}),
    name_of);

// Beyond the 64-bit range the digits wrap modulo 2^64; from 10^7 x 2^31 on
// the kuti count is spelt exactly.
INSTANTIATE_TEST_SUITE_P(
    Range, Reading,
    ::testing::Values(
        stream_case{"largest", "9223372036854775807",
                    "  1. 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7\n"},
        stream_case{"largest_plus_one_wraps_negative", "9223372036854775808", "  1.\n"},
        stream_case{"smallest", "-9223372036854775808", "  1.\n"},
        stream_case{"two_to_the_64_plus_one", "18446744073709551617", "  1. 1\n"},
        stream_case{"two_to_the_64_wraps_to_zero", "18446744073709551616", "  1.\n"},
        stream_case{"minus_wrapped_largest", "-18446744073709551615", "  1. 1\n"},
        stream_case{"last_count_a_32_bit_group_holds", "21474836479999999",
                    "  1. 21474 lakh 83 hajar 6 shata 47 kuti 99 lakh 99 hajar 9 shata 99\n"},
        stream_case{"first_count_beyond_a_32_bit_group", "21474836480000000",
                    "  1. 21474 lakh 83 hajar 6 shata 48 kuti\n"}),
    name_of);

std::string label(int counter)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d.", counter);
    return text;
}

TEST(Stream, LabelsCountEveryNumberAndWidenPastNineHundredNinetyNine)
{
    std::string input;
    std::string lines;
    for (int counter = 1; counter <= 1000; ++counter) {
        input += "61734902\n";
        lines += label(counter) + " 6 kuti 17 lakh 34 hajar 9 shata 2\n";
    }
    const auto run = spell_in_reads(input);
    EXPECT_EQ(run.output, lines);
    EXPECT_NE(run.output.find("999. 6 kuti"), std::string::npos);
    EXPECT_NE(run.output.find("\n1000. 6 kuti"), std::string::npos);
}

// Far more input and output than one block of either: every block boundary
// falls somewhere inside a number or a line.
TEST(Stream, InputAndOutputOfManyBlocksComeThroughWhole)
{
    std::string input;
    std::string lines;
    for (int counter = 1; counter <= 50000; ++counter) {
        input += counter % 2 ? "-7 " : "123456789012345\r\n";
        lines += label(counter) +
                 (counter % 2 ? "\n"
                              : " 123 lakh 45 hajar 6 shata 78 kuti 90 lakh 12 hajar 3 shata 45\n");
    }
    for (std::size_t size : {std::size_t{0}, std::size_t{4093}, std::size_t{65537}})
        EXPECT_EQ(spell_in_reads(input, size).output, lines) << "reads of " << size;
}

TEST(Stream, NumberLongerThanAnyBlockNeedsNoRoomOfItsOwn)
{
    // Built up by appending: GCC 12 for i686 takes `"..." + std::string` at -O3
    // for an overlapping copy (a false -Wrestrict, made fatal here).
    std::string input = "+";
    input.append(1'000'000, '0');
    input += "38215 -";
    input.append(1'000'000, '0');
    input += "1 x";
    const auto run = spell_in_reads(input);
    EXPECT_EQ(run.output, "  1. 38 hajar 2 shata 15\n  2.\n");
    EXPECT_EQ(run.outcome.end, run_outcome::ending::finished);
}

// Lines already spelt are written before the loop asks for more input, so a
// person or a program at the other end sees each line as soon as its number
// is complete.
TEST(Stream, PendingLinesAreWrittenBeforeEachRead)
{
    const std::vector<std::string> texts = {"38215\n", "617", "34902\n", "5 6 7"};
    const std::vector<std::string> written_before = {
        "", "  1. 38 hajar 2 shata 15\n", "  1. 38 hajar 2 shata 15\n",
        "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n",
        "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n"
        "  3. 5\n  4. 6\n"};
    std::string output;
    std::size_t reads = 0;
    const read_function read = [&](std::span<char> buffer) {
        EXPECT_EQ(output, written_before.at(reads)) << "before read " << reads;
        const std::string text = reads < texts.size() ? texts[reads] : "";
        ++reads;
        text.copy(buffer.data(), text.size());
        return io_result{text.size(), 0};
    };
    const write_function write = [&](std::span<const char> bytes) {
        output.append(bytes.data(), bytes.size());
        return 0;
    };
    EXPECT_EQ(spell_stream(read, write).end, run_outcome::ending::finished);
    EXPECT_EQ(reads, texts.size() + 1);
    // The 7 may go on with more digits until the input ends.
    EXPECT_EQ(output, written_before.back() + "  5. 7\n");
}

// The reader delivers two whole numbers and the start of a third, then fails:
// the lines already due are written, the number cut short included, and the
// error is reported once.
TEST(Stream, ReadErrorEndsTheRunAfterTheLinesAlreadyDue)
{
    std::size_t reads = 0;
    const read_function read = [&](std::span<char> buffer) {
        if (reads++ == 0) {
            const std::string text = "12 34 5";
            text.copy(buffer.data(), text.size());
            return io_result{text.size(), 0};
        }
        return io_result{0, EIO};
    };
    std::string output;
    const write_function write = [&](std::span<const char> bytes) {
        output.append(bytes.data(), bytes.size());
        return 0;
    };
    const run_outcome outcome = spell_stream(read, write);
    EXPECT_EQ(outcome.end, run_outcome::ending::read_error);
    EXPECT_EQ(outcome.error, EIO);
    EXPECT_EQ(output, "  1. 12\n  2. 34\n  3. 5\n");
    EXPECT_EQ(reads, 2U);
}

// An endless input and a writer that fails: the run must stop at the failure,
// not read on.
TEST(Stream, WriteErrorStopsTheRunPromptly)
{
    std::size_t reads = 0;
    const read_function read = [&](std::span<char> buffer) {
        ++reads;
        for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
            buffer[i] = '7';
            buffer[i + 1] = '\n';
        }
        return io_result{buffer.size() & ~std::size_t{1}, 0};
    };
    std::size_t writes = 0;
    const write_function write = [&](std::span<const char>) {
        ++writes;
        return ENOSPC;
    };
    const run_outcome outcome = spell_stream(read, write);
    EXPECT_EQ(outcome.end, run_outcome::ending::write_error);
    EXPECT_EQ(outcome.error, ENOSPC);
    EXPECT_EQ(writes, 1U);
    EXPECT_LE(reads, 2U);
}

// The doors' two counts of the lines a writer took: its line feeds however
// the bytes were cut, and for whole lines the label of the last, through
// the widths of the labels (999 to 1000, 9999 to 10000) and blocks that end
// right after a label's carry. Both agree with the count of the values.
TEST(LineCount, BothCountsAgreeWithTheValuesWritten)
{
    std::string input;
    const int values = 10050;
    for (int i = 0; i < values; ++i) {
        input += std::to_string(i % 3 == 0 ? -i : i * 9973);
        input += i % 7 == 0 ? '\n' : ' ';
    }
    std::string output;
    std::vector<std::uint64_t> through;
    std::uint64_t fed = 0;
    const read_function read = [&](std::span<char> buffer) {
        const std::size_t size = std::min(buffer.size(), std::size_t{977});
        const std::size_t n = std::min(size, input.size() - static_cast<std::size_t>(fed));
        input.copy(buffer.data(), n, static_cast<std::size_t>(fed));
        fed += n;
        return io_result{n, 0};
    };
    const write_function write = [&](std::span<const char> bytes) {
        output.append(bytes.data(), bytes.size());
        through.push_back(lines_through(bytes));
        EXPECT_EQ(through.back(), lines_in(output));
        return 0;
    };
    ASSERT_EQ(spell_stream(read, write).end, run_outcome::ending::finished);
    ASSERT_FALSE(through.empty());
    EXPECT_EQ(through.back(), static_cast<std::uint64_t>(values));
    EXPECT_EQ(lines_in(output), static_cast<std::uint64_t>(values));
    // Cut anywhere, the line feeds of the parts add up to the whole.
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, output.size() / 3, output.size()}) {
        const std::span<const char> all(output.data(), output.size());
        EXPECT_EQ(lines_in(all.first(cut)) + lines_in(all.subspan(cut)),
                  static_cast<std::uint64_t>(values));
    }
    // Lines of labels of each width, and none.
    struct label_case {
        std::string_view lines;
        std::uint64_t count;
    };
    const label_case cases[] = {
        {"", 0},
        {"  1. 1\n", 1},
        {"998. 4\n999. 5 shata\n", 999},
        {"999. 5\n1000. 1 hajar\n", 1000},
        {"10000. 7\n", 10000},
        {"123456789012. 0\n", 123456789012},
    };
    for (const label_case& c : cases)
        EXPECT_EQ(lines_through(std::span<const char>(c.lines.data(), c.lines.size())), c.count)
            << c.lines;
}

}  // namespace
}  // namespace kuti
