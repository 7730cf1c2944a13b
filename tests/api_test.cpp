// The library's public interface, as a user sees it: kuti::spell, spell_to and
// spell_stream of kuti.hpp, and kuti_spell of kuti.h. Only the public headers
// are used, so the same test runs against the static and the shared library.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kuti/kuti.h"
#include "kuti/kuti.hpp"

namespace {

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

// Runs spell_stream on `input` held in memory, handed over whole.
struct stream_run {
    std::string output;
    kuti::run_outcome outcome;
};

stream_run stream(std::string_view input)
{
    stream_run run;
    const kuti::read_function read = [&input](std::span<char> buffer) {
        const std::size_t size = std::min(input.size(), buffer.size());
        input.copy(buffer.data(), size);
        input.remove_prefix(size);
        return kuti::io_result{size, 0};
    };
    const kuti::write_function write = [&run](std::span<const char> bytes) {
        run.output.append(bytes.data(), bytes.size());
        return 0;
    };
    run.outcome = kuti::spell_stream(read, write);
    return run;
}

// What the program writes for `value` as its first number, less the label
// "  1." and the space after it, and the line feed: the spelling.
std::string program_spelling(std::int64_t value)
{
    const stream_run run = stream(std::to_string(value) + "\n");
    EXPECT_EQ(run.outcome.end, kuti::run_outcome::ending::finished);
    const std::string_view line = run.output;
    EXPECT_TRUE(line.starts_with("  1.")) << line;
    EXPECT_TRUE(line.ends_with("\n")) << line;
    if (line.size() <= 5)
        return {};
    EXPECT_EQ(line[4], ' ') << line;
    return std::string(line.substr(5, line.size() - 6));
}

// The values of the table: the edges of every unit and of the kuti count's
// units, both ends of the 64-bit range, zero and negative values.
std::vector<std::int64_t> table_values()
{
    std::vector<std::int64_t> values = {0, 1, 9, 10, 11, 99, 100, 101, 110, 999, 1000, 1001,
        38215, 61734902, 100100, 99999, 100000, 9999999, 10000000, 10000001, 100000000,
        1000000000000, 9223371999999999999, int64_max - 1, int64_max,
        -1, -2, -10000000, -61734902, int64_min + 1, int64_min};
    std::int64_t power = 1;
    for (int k = 1; k <= 18; ++k) {
        power *= 10;
        values.push_back(power - 1);
        values.push_back(power);
        values.push_back(power + 1);
        values.push_back(-power);
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

TEST(Table, SpellGivesTheProgramsLineWithoutItsLabel)
{
    for (const std::int64_t value : table_values())
        EXPECT_EQ(kuti::spell(value), program_spelling(value)) << "for " << value;
}

TEST(Table, SpellToGivesTheSameTextAtTheStartOfTheBuffer)
{
    for (const std::int64_t value : table_values()) {
        SCOPED_TRACE(value);
        const std::string expected = kuti::spell(value);
        std::array<char, kuti::max_spelling_size> buffer;
        buffer.fill('#');
        const std::string_view text = kuti::spell_to(value, buffer);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(text.data(), buffer.data());

        // Into a buffer on the heap of exactly max_spelling_size bytes, where
        // AddressSanitizer sees a byte written past it.
        const auto heap = std::make_unique<char[]>(kuti::max_spelling_size);
        EXPECT_EQ(kuti::spell_to(value, std::span<char, kuti::max_spelling_size>(heap.get(),
                                                                                 kuti::max_spelling_size)),
                  expected);
    }
}

// kuti_spell(value, buffer, size) with a buffer of exactly `size` bytes on
// the heap: what it returns and what the buffer holds.
struct c_call {
    std::size_t returned;
    std::string buffer;  // all `size` bytes
};

c_call call_kuti_spell(std::int64_t value, std::size_t size)
{
    const auto buffer = std::make_unique<char[]>(size);
    std::fill_n(buffer.get(), size, '#');
    const std::size_t returned = kuti_spell(value, buffer.get(), size);
    return {returned, std::string(buffer.get(), size)};
}

TEST(Table, KutiSpellKeepsTheContractOfSnprintfAtEverySize)
{
    for (const std::int64_t value : table_values()) {
        SCOPED_TRACE(value);
        const std::string text = kuti::spell(value);
        const std::size_t length = text.size();

        EXPECT_EQ(kuti_spell(value, nullptr, 0), length);
        EXPECT_EQ(call_kuti_spell(value, 0).returned, length);

        std::vector<std::size_t> sizes = {1, length, length + 1, length + 2, KUTI_MAX_SPELLING_SIZE + 1};
        if (length >= 1)
            sizes.push_back(length - 1);  // one short of the text: its last byte is cut
        for (const std::size_t size : sizes) {
            if (size == 0)
                continue;  // above
            const c_call call = call_kuti_spell(value, size);
            EXPECT_EQ(call.returned, length) << "size " << size;
            // The text, cut to size - 1 bytes, then a NUL; the rest untouched.
            const std::size_t kept = std::min(length, size - 1);
            std::string expected = text.substr(0, kept) + '\0';
            expected.append(size - kept - 1, '#');
            EXPECT_EQ(call.buffer, expected) << "size " << size;
        }
    }
}

TEST(Spell, GivesTheDocumentedExamples)
{
    EXPECT_EQ(kuti::spell(61734902), "6 kuti 17 lakh 34 hajar 9 shata 2");
    EXPECT_EQ(kuti::spell(38215), "38 hajar 2 shata 15");
    EXPECT_EQ(kuti::spell(100100), "1 lakh 1 shata");
    EXPECT_EQ(kuti::spell(10000000), "1 kuti");
    EXPECT_EQ(kuti::spell(1000000000000), "1 lakh kuti");
    EXPECT_EQ(kuti::spell(int64_max), "9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7");
    EXPECT_EQ(kuti::spell(0), "");
    EXPECT_EQ(kuti::spell(-5), "");
    EXPECT_EQ(kuti::spell(int64_min), "");
}

// The longest text. Its length is the sum of the lengths of two parts, the
// kuti count's spelling (with " kuti") and the rest's below one kuti, and
// each part can be chosen independently of the other but for the 64-bit end.
// Within a part, each piece's length depends only on how many digits its
// count has. So the longest rest is found among all ten million, and the
// longest kuti count among those whose lakh count has the most digits
// (9223371, the largest with any hajar, shata and rest after it, and
// 9223372, the largest at all), with every value below one lakh after it.
TEST(MaxSpellingSize, IsTheLengthOfTheLongestText)
{
    constexpr std::int64_t kuti_unit = 10000000;
    std::size_t longest_rest = 0;
    std::int64_t longest_rest_value = 0;
    for (std::int64_t rest = 0; rest < kuti_unit; ++rest) {
        const std::size_t length = kuti_spell(rest, nullptr, 0);
        if (length > longest_rest) {
            longest_rest = length;
            longest_rest_value = rest;
        }
    }
    EXPECT_EQ(longest_rest, std::string_view("99 lakh 99 hajar 9 shata 99").size());

    std::size_t longest = 0;
    std::int64_t longest_value = 0;
    const std::int64_t largest_count = int64_max / kuti_unit;  // 922337203685
    for (const std::int64_t lakh_count : {std::int64_t{1}, std::int64_t{99}, std::int64_t{999},
                                          std::int64_t{9999}, std::int64_t{999999},
                                          std::int64_t{9223371}, std::int64_t{9223372}}) {
        for (std::int64_t below_lakh = 0; below_lakh < 100000; ++below_lakh) {
            const std::int64_t count = lakh_count * 100000 + below_lakh;
            if (count > largest_count)
                break;
            // The longest rest after it, where the range allows; else the
            // largest rest it allows, which is the 64-bit end.
            const std::int64_t value = count < largest_count ? count * kuti_unit + longest_rest_value
                                                             : int64_max;
            const std::size_t length = kuti_spell(value, nullptr, 0);
            if (length > longest) {
                longest = length;
                longest_value = value;
            }
        }
    }
    EXPECT_EQ(longest, kuti::max_spelling_size) << "for " << longest_value;
    EXPECT_EQ(longest, std::size_t{KUTI_MAX_SPELLING_SIZE});
    // The example of the headers is one of the longest (many tie with it).
    EXPECT_EQ(kuti::spell(9223371999999999999).size(), kuti::max_spelling_size);
    EXPECT_EQ(kuti::spell(9223371999999999999),
              "9223371 lakh 99 hajar 9 shata 99 kuti 99 lakh 99 hajar 9 shata 99");
}

TEST(SpellStream, SpellsInputHeldInMemory)
{
    const stream_run run = stream("38215 61734902\n-7 100100\n1000000000000");
    EXPECT_EQ(run.output,
              "  1. 38 hajar 2 shata 15\n"
              "  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n"
              "  3.\n"
              "  4. 1 lakh 1 shata\n"
              "  5. 1 lakh kuti\n");
    EXPECT_EQ(run.outcome.end, kuti::run_outcome::ending::finished);
    EXPECT_EQ(run.outcome.error, 0);
}

TEST(SpellStream, StopsQuietlyAtATokenThatIsNotANumber)
{
    const stream_run run = stream("12abc 5");
    EXPECT_EQ(run.output, "  1. 12\n");
    EXPECT_EQ(run.outcome.end, kuti::run_outcome::ending::finished);
}

TEST(SpellStream, ReportsAReadErrorAfterTheLinesBeforeIt)
{
    int reads = 0;
    std::string output;
    const kuti::run_outcome outcome = kuti::spell_stream(
        [&reads](std::span<char> buffer) {
            if (reads++ == 0) {
                const std::string_view text = "7 8 ";
                text.copy(buffer.data(), text.size());
                return kuti::io_result{text.size(), 0};
            }
            return kuti::io_result{0, EIO};
        },
        [&output](std::span<const char> bytes) {
            output.append(bytes.data(), bytes.size());
            return 0;
        });
    EXPECT_EQ(output, "  1. 7\n  2. 8\n");
    EXPECT_EQ(outcome.end, kuti::run_outcome::ending::read_error);
    EXPECT_EQ(outcome.error, EIO);
    EXPECT_EQ(reads, 2);
}

TEST(SpellStream, ReportsAWriteErrorAndWritesNoMore)
{
    int writes = 0;
    std::string_view input = "1 2 3";
    const kuti::run_outcome outcome = kuti::spell_stream(
        [&input](std::span<char> buffer) {
            const std::size_t size = std::min(input.size(), buffer.size());
            input.copy(buffer.data(), size);
            input.remove_prefix(size);
            return kuti::io_result{size, 0};
        },
        [&writes](std::span<const char>) {
            ++writes;
            return ENOSPC;
        });
    EXPECT_EQ(outcome.end, kuti::run_outcome::ending::write_error);
    EXPECT_EQ(outcome.error, ENOSPC);
    EXPECT_EQ(writes, 1);
}

}  // namespace
