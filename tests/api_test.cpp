// The library's public interface, as a user sees it: kuti::spell, both
// spell_to, spell_stream and version of kuti.hpp, and kuti_spell,
// kuti_spell_stream, kuti_version and the version macros of kuti.h. Only the
// public headers and the tests' own model are used, so the same test runs
// against the static and the shared library.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "kuti/kuti.h"
#include "kuti/kuti.hpp"
#include "model.hpp"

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

// The model's spelling of `value`: its line for a first number, less the
// label "  1.", the space after it and the line feed.
std::string model_spelling(std::int64_t value)
{
    const std::string line = kuti::model::spell_line(1, value);
    const std::size_t start = line.size() > 5 ? 5 : 4;
    return line.substr(start, line.size() - 1 - start);
}

// The values of the table: the edges of every unit and of the kuti count's
// units, both ends of the 64-bit range, zero and negative values.
std::vector<std::int64_t> table_values()
{
    std::vector<std::int64_t> values = {0,
                                        1,
                                        9,
                                        10,
                                        11,
                                        99,
                                        100,
                                        101,
                                        110,
                                        999,
                                        1000,
                                        1001,
                                        38215,
                                        61734902,
                                        100100,
                                        99999,
                                        100000,
                                        9999999,
                                        10000000,
                                        10000001,
                                        100000000,
                                        1000000000000,
                                        9223371999999999999,
                                        int64_max - 1,
                                        int64_max,
                                        -1,
                                        -2,
                                        -10000000,
                                        -61734902,
                                        int64_min + 1,
                                        int64_min};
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

TEST(Table, SpellGivesTheModelsLineWithoutItsLabel)
{
    for (const std::int64_t value : table_values())
        EXPECT_EQ(kuti::spell(value), model_spelling(value)) << "for " << value;
}

// Fills the stack below its caller's frame with `marker`, where the frame of
// the caller's next call will be: that call's uninitialised locals hold it.
void paint_stack(unsigned char marker)
{
    volatile unsigned char bytes[4096];
    for (volatile unsigned char& byte : bytes)
        byte = marker;
}

// Called through a volatile pointer, which no compiler inlines.
void (*volatile paint_stack_below)(unsigned char) = paint_stack;

TEST(Table, SpellToGivesTheSameTextAtTheStartOfTheBuffer)
{
    constexpr unsigned char marker = 0xa5;  // no byte of a spelling
    for (const std::int64_t value : table_values()) {
        SCOPED_TRACE(value);
        const std::string expected = kuti::spell(value);
        std::array<char, kuti::max_spelling_size> buffer;
        buffer.fill('#');
        paint_stack_below(marker);
        const std::string_view text = kuti::spell_to(value, buffer);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(text.data(), buffer.data());
        // Past the text, the buffer's bytes are unspecified but never what the
        // stack held before the call.
        EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(text.size()),
                             buffer.end(), static_cast<char>(marker)),
                  0);

        // Into a buffer on the heap of exactly max_spelling_size bytes, where
        // AddressSanitizer sees a byte written past it.
        const auto heap = std::make_unique<char[]>(kuti::max_spelling_size);
        EXPECT_EQ(kuti::spell_to(value, std::span<char, kuti::max_spelling_size>(
                                            heap.get(), kuti::max_spelling_size)),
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

        std::vector<std::size_t> sizes = {1, length, length + 1, length + 2,
                                          KUTI_MAX_SPELLING_SIZE + 1};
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

// Cut at every size, the longest text is copied at every length from 0 to all
// of it: each length the copy of a text treats apart.
TEST(KutiSpell, CutsTheLongestTextAtEverySize)
{
    constexpr std::int64_t longest = 9223371999999999999;
    const std::string text = kuti::spell(longest);
    ASSERT_EQ(text.size(), std::size_t{KUTI_MAX_SPELLING_SIZE});
    for (std::size_t size = 1; size <= text.size() + 2; ++size) {
        const c_call call = call_kuti_spell(longest, size);
        EXPECT_EQ(call.returned, text.size()) << "size " << size;
        const std::size_t kept = std::min(text.size(), size - 1);
        std::string expected = text.substr(0, kept) + '\0';
        expected.append(size - kept - 1, '#');
        EXPECT_EQ(call.buffer, expected) << "size " << size;
    }
}

TEST(Spell, GivesTheDocumentedExamples)
{
    EXPECT_EQ(kuti::spell(61734902), "6 kuti 17 lakh 34 hajar 9 shata 2");
    EXPECT_EQ(kuti::spell(38215), "38 hajar 2 shata 15");
    EXPECT_EQ(kuti::spell(100100), "1 lakh 1 shata");
    EXPECT_EQ(kuti::spell(10000000), "1 kuti");
    EXPECT_EQ(kuti::spell(1000000000000), "1 lakh kuti");
    EXPECT_EQ(kuti::spell(int64_max),
              "9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7");
    EXPECT_EQ(kuti::spell(0), "");
    EXPECT_EQ(kuti::spell(-5), "");
    EXPECT_EQ(kuti::spell(int64_min), "");
}

// The longest text. Its length is the sum of the lengths of two parts, the
// kuti count's spelling (with " kuti") and the rest's below one kuti, and
// each part can be chosen independently of the other but for the 64-bit end.
// Within a part, each fragment's length depends only on how many digits its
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
    for (const std::int64_t lakh_count :
         {std::int64_t{1}, std::int64_t{99}, std::int64_t{999}, std::int64_t{9999},
          std::int64_t{999999}, std::int64_t{9223371}, std::int64_t{9223372}}) {
        for (std::int64_t below_lakh = 0; below_lakh < 100000; ++below_lakh) {
            const std::int64_t count = lakh_count * 100000 + below_lakh;
            if (count > largest_count)
                break;
            // The longest rest after it, where the range allows; else the
            // largest rest it allows, which is the 64-bit end.
            const std::int64_t value =
                count < largest_count ? count * kuti_unit + longest_rest_value : int64_max;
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

// spell_to(first, last, value) into a range of exactly `size` bytes on the
// heap, where AddressSanitizer sees a byte written past it, filled with '#'
// beforehand: what it returns, as offsets, and what the range holds.
struct range_call {
    std::errc ec;
    std::size_t end;  // ptr - first
    std::string range;
};

range_call call_spell_to(std::int64_t value, std::size_t size)
{
    const auto buffer = std::make_unique<char[]>(size);
    std::fill_n(buffer.get(), size, '#');
    const std::to_chars_result result = kuti::spell_to(buffer.get(), buffer.get() + size, value);
    return {result.ec, static_cast<std::size_t>(result.ptr - buffer.get()),
            std::string(buffer.get(), size)};
}

// Where a token that is not a number stops the run, its offset and first
// bytes, whatever the reads: one byte at a time, so that the token's sign
// comes in the read before its next byte, and in other sizes, so that the
// token, or the number before it, straddles two reads; the reader has
// taken the sign by the time it knows, and must still name the sign's place.
// A token is told up to the white space after it, at most 40 bytes.
TEST(SpellStreamReport, NamesTheTokenThatStoppedTheRunWhateverTheReads)
{
    const std::vector<std::string> inputs = {
        "1 -\n5",
        "1 -",
        "1 - 2",
        "12 --5 6",
        "7 +-1",
        "x",
        "  \t+",
        "3,000 4",
        "5 -\t6",
        "9\xEF\xBB\xBF 1",
        "12abc 5\n",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 -x",
        "1 " + std::string(60, 'q') + " 2",
        std::string(100, '7') + "-",
        std::string(70, ' ') + "-" + std::string(50, '+'),
    };
    for (const std::string& input : inputs) {
        const kuti::model::run_result expected = kuti::model::run(input);
        ASSERT_TRUE(expected.stopped_at_token) << input;
        for (const std::size_t read_size : {1U, 2U, 3U, 5U, 7U, 17U, 0U}) {
            std::string_view unread = input;
            std::string written;
            std::size_t reads_after_end = 0;
            const kuti::read_function read = [&](std::span<char> buffer) {
                const std::size_t size = std::min(
                    {buffer.size(), unread.size(), read_size == 0 ? buffer.size() : read_size});
                reads_after_end += size == 0 ? 1 : 0;
                unread.copy(buffer.data(), size);
                unread.remove_prefix(size);
                return kuti::io_result{size, 0};
            };
            const kuti::write_function write = [&written](std::span<const char> bytes) {
                written.append(bytes.data(), bytes.size());
                return 0;
            };
            const kuti::stream_report report = kuti::spell_stream_report(read, write);
            const std::string where =
                ::testing::PrintToString(input) + " in reads of " + std::to_string(read_size);
            EXPECT_EQ(report.end, kuti::stream_report::ending::not_a_number) << where;
            EXPECT_EQ(report.token.offset, expected.token_offset) << where;
            EXPECT_EQ(report.token.text(), expected.token) << where;
            EXPECT_EQ(written, expected.output) << where;
            EXPECT_LE(reads_after_end, 1U) << where;
        }
    }
}

TEST(Table, SpellToARangeFitsAtExactSizeAndNotOneByteShort)
{
    for (const std::int64_t value : table_values()) {
        SCOPED_TRACE(value);
        const std::string text = model_spelling(value);

        for (const std::size_t size : {text.size(), text.size() + 1, kuti::max_spelling_size + 7}) {
            const range_call call = call_spell_to(value, size);
            EXPECT_EQ(call.ec, std::errc()) << "size " << size;
            EXPECT_EQ(call.end, text.size()) << "size " << size;
            // The text, and the bytes after it as they were.
            EXPECT_EQ(call.range, text + std::string(size - text.size(), '#')) << "size " << size;
        }
        if (!text.empty()) {
            const range_call call = call_spell_to(value, text.size() - 1);
            EXPECT_EQ(call.ec, std::errc::value_too_large);
            EXPECT_EQ(call.end, text.size() - 1);  // last
        }
    }
}

// A value for each length a text can have, 0, 1, 2 (below one hundred) and 6
// ("1 kuti") to max_spelling_size, from a sample of values whose digits are
// zero half of the time, so that units drop out of the text too.
std::vector<std::optional<std::int64_t>> one_value_of_each_length()
{
    std::vector<std::optional<std::int64_t>> values(kuti::max_spelling_size + 1);
    std::mt19937_64 random(24);
    for (int drawn = 0; drawn < 20000; ++drawn) {
        std::uint64_t digits = 0;  // up to 19, wrapping to a negative value above int64_max
        for (auto count = 1 + random() % 19; count != 0; --count)
            digits = digits * 10 + (random() % 2 != 0 ? random() % 10 : 0);
        const auto value = static_cast<std::int64_t>(digits);
        values[kuti::spell(value).size()] = value;
    }
    return values;
}

TEST(SpellTo, ARangeTakesTextsOfEveryLengthAndNothingPastThem)
{
    const std::vector<std::optional<std::int64_t>> values = one_value_of_each_length();
    for (std::size_t length = 0; length < values.size(); ++length) {
        SCOPED_TRACE(length);
        if (length >= 3 && length <= 5) {
            EXPECT_FALSE(values[length]) << "no text has this length";
            continue;
        }
        ASSERT_TRUE(values[length]) << "the sample holds no value of this length";
        const std::int64_t value = *values[length];
        const std::string text = kuti::spell(value);
        for (const std::size_t size : {length, length + 1}) {
            const range_call call = call_spell_to(value, size);
            EXPECT_EQ(call.ec, std::errc());
            EXPECT_EQ(call.end, length);
            EXPECT_EQ(call.range, text + std::string(size - length, '#'));
        }
    }
}

TEST(SpellTo, AnEmptyRangeHoldsOnlyTheEmptyText)
{
    char byte = '#';
    const std::to_chars_result too_large = kuti::spell_to(&byte, &byte, 61734902);
    EXPECT_EQ(too_large.ec, std::errc::value_too_large);
    EXPECT_EQ(too_large.ptr, &byte);
    EXPECT_EQ(byte, '#');

    for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-7}, int64_min}) {
        const std::to_chars_result empty = kuti::spell_to(&byte, &byte, value);
        EXPECT_EQ(empty.ec, std::errc());
        EXPECT_EQ(empty.ptr, &byte);
        const std::to_chars_result null = kuti::spell_to(nullptr, nullptr, value);
        EXPECT_EQ(null.ec, std::errc());
        EXPECT_EQ(null.ptr, nullptr);
    }
    EXPECT_EQ(byte, '#');
}

TEST(SpellTo, NeitherFormThrows)
{
    std::array<char, kuti::max_spelling_size> buffer{};
    static_assert(noexcept(kuti::spell_to(std::int64_t{1}, buffer)));
    static_assert(
        noexcept(kuti::spell_to(buffer.data(), buffer.data() + buffer.size(), std::int64_t{1})));
    static_assert(noexcept(kuti_spell(1, buffer.data(), buffer.size())));
    static_assert(noexcept(kuti_spell_stream(nullptr, nullptr, nullptr, nullptr)));
    static_assert(noexcept(kuti_version())&& noexcept(kuti::version()));
    EXPECT_EQ(kuti::spell_to(std::int64_t{1000}, buffer), "1 hajar");
}

// kuti_spell_stream's source: `input` held in memory, handed over in reads of
// at most `read_size` bytes, with a read that fails with EIO once `fail_at` bytes
// have been handed over.
struct c_source {
    std::string_view input;
    std::size_t read_size;
    std::size_t fail_at = std::string_view::npos;
    std::size_t handed = 0;
    bool over = false;  // it returned 0 or -1
    int calls_after_over = 0;
};

std::ptrdiff_t read_source(void* context, char* buffer, std::size_t size, int* error)
{
    c_source& source = *static_cast<c_source*>(context);
    if (source.over)
        ++source.calls_after_over;
    if (source.handed == source.fail_at) {
        source.over = true;
        *error = EIO;
        return -1;
    }
    const std::size_t count = std::min({size, source.read_size, source.input.size() - source.handed,
                                        source.fail_at - source.handed});
    if (count == 0) {
        source.over = true;
        return 0;
    }
    source.input.copy(buffer, count, source.handed);
    source.handed += count;
    return static_cast<std::ptrdiff_t>(count);
}

// kuti_spell_stream's sink: keeps what it takes, and fails with ENOSPC on
// its call number `failing_call`, counted from 0.
struct c_sink {
    std::string output;
    std::optional<std::size_t> failing_call;
    std::size_t calls = 0;
    bool failed = false;
    int calls_after_failure = 0;
};

int write_sink(void* context, const char* bytes, std::size_t size)
{
    c_sink& sink = *static_cast<c_sink*>(context);
    if (sink.failed)
        ++sink.calls_after_failure;
    if (sink.calls++ == sink.failing_call) {
        sink.failed = true;
        return ENOSPC;
    }
    sink.output.append(bytes, size);
    return 0;
}

std::uint64_t lines_of(std::string_view text)
{
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// Numbers and separators of every kind, signs, values that wrap beyond 64
// bits, and a token that is not a number, which ends the run.
constexpr std::string_view c_stream_input =
    "38215 61734902\n-7 +100100\t1000000000000\r\n\v\f 0 00012 9223372036854775807 "
    "-9223372036854775808 18446744073709551617 99999999999999999999999 100 1 2 3 4 5\n"
    "6 7 8 9 10 11 12abc 13\n";

TEST(SpellStreamForC, GivesTheModelsLinesInReadsOfEverySizeFromOneByte)
{
    const std::string expected = kuti::model::spell(c_stream_input);
    ASSERT_EQ(lines_of(expected), 24U);  // up to 12abc
    for (std::size_t read_size = 1; read_size <= c_stream_input.size() + 1; ++read_size) {
        SCOPED_TRACE(read_size);
        c_source source{c_stream_input, read_size};
        c_sink sink;
        const kuti_stream_result result =
            kuti_spell_stream(read_source, &source, write_sink, &sink);
        EXPECT_EQ(result.ending, KUTI_FINISHED);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(sink.output, expected);
        EXPECT_EQ(result.numbers, lines_of(expected));
        EXPECT_EQ(source.calls_after_over, 0);
    }
}

TEST(SpellStreamForC, ReportsAReadErrorAfterTheLinesOfTheNumbersBeforeIt)
{
    constexpr std::string_view input = "38215 61734902\n-7 100100\n";
    struct failure {
        const char* where;
        std::size_t fail_at;
    };
    const failure failures[] = {
        {"before any byte", 0},
        {"inside the first number", 3},
        {"inside the second number, the line's last", 10},
        {"between two numbers of a line", 6},
        {"after the sign of a number", 16},
        {"at the end of a line", 15},
        {"at the end of the input", input.size()},
    };
    for (const failure& f : failures) {
        for (const std::size_t read_size : {std::size_t{1}, std::size_t{4}, input.size()}) {
            SCOPED_TRACE(std::string(f.where) + ", reads of " + std::to_string(read_size));
            c_source source{input, read_size, f.fail_at};
            c_sink sink;
            const kuti_stream_result result =
                kuti_spell_stream(read_source, &source, write_sink, &sink);
            // The digits before the failed read are a number: nothing read is dropped.
            const std::string expected = kuti::model::spell(input.substr(0, f.fail_at));
            EXPECT_EQ(result.ending, KUTI_READ_ERROR);
            EXPECT_EQ(result.error, EIO);
            EXPECT_EQ(sink.output, expected);
            EXPECT_EQ(result.numbers, lines_of(expected));
            EXPECT_EQ(source.calls_after_over, 0);
        }
    }
}

TEST(SpellStreamForC, AFailedReadWithoutACodeOrAReadTooLongIsAnInputOutputError)
{
    const kuti_read_callback broken_reads[] = {
        [](void*, char*, std::size_t, int*) -> std::ptrdiff_t { return -1; },
        [](void*, char*, std::size_t, int*) -> std::ptrdiff_t { return -2; },
        [](void*, char*, std::size_t size, int*) { return static_cast<std::ptrdiff_t>(size + 1); },
    };
    for (const kuti_read_callback read : broken_reads) {
        c_sink sink;
        const kuti_stream_result result = kuti_spell_stream(read, nullptr, write_sink, &sink);
        EXPECT_EQ(result.ending, KUTI_READ_ERROR);
        EXPECT_EQ(result.error, EIO);
        EXPECT_EQ(result.numbers, 0U);
        EXPECT_EQ(sink.output, "");
    }
}

TEST(SpellStreamForC, ReportsAWriteErrorOnTheFirstOrALaterCallAndWritesNoMore)
{
    const std::string expected = kuti::model::spell(c_stream_input);
    for (const std::size_t failing_call : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(failing_call);
        // Reads of two bytes: the lines of each go out before the next.
        c_source source{c_stream_input, 2};
        c_sink sink;
        sink.failing_call = failing_call;
        const kuti_stream_result result =
            kuti_spell_stream(read_source, &source, write_sink, &sink);
        EXPECT_EQ(result.ending, KUTI_WRITE_ERROR);
        EXPECT_EQ(result.error, ENOSPC);
        EXPECT_EQ(sink.calls, failing_call + 1);
        EXPECT_EQ(sink.calls_after_failure, 0);
        // What was taken before the failure is the start of the model's lines,
        // counted in `numbers`.
        EXPECT_EQ(expected.compare(0, sink.output.size(), sink.output), 0) << sink.output;
        EXPECT_EQ(result.numbers, lines_of(sink.output));
        EXPECT_EQ(failing_call == 0, sink.output.empty());
    }
}

// Callbacks that fail, by an error code or by throwing, at each of their
// calls, through both doors: the C++ spell_stream and kuti_spell_stream. The
// input "1 2 3 " comes two bytes a read, so that each line goes out in a
// write of its own before the next read: reads 0 to 3 (the last at the end of
// the input) and writes 0 to 2.
enum class failure_kind { error_code, bad_alloc, other_exception };

struct callback_failure {
    bool in_read;  // else in write
    failure_kind kind;
    int call;  // counted from 0
};

struct failing_callbacks {
    callback_failure failure{};
    std::string_view input = "1 2 3 ";
    std::string output;
    int reads = 0;
    int writes = 0;
    bool read_over = false;   // read failed, threw or gave 0 bytes
    bool write_over = false;  // write failed or threw
    int calls_after_over = 0;

    // Returns true where the callback fails by an error code; throws where it
    // throws.
    bool fails_now(bool in_read, int call) const
    {
        if (failure.in_read != in_read || failure.call != call)
            return false;
        if (failure.kind == failure_kind::bad_alloc)
            throw std::bad_alloc();
        if (failure.kind == failure_kind::other_exception)
            throw std::runtime_error("the callback broke");
        return true;
    }

    kuti::io_result read(std::span<char> buffer)
    {
        calls_after_over += read_over || write_over ? 1 : 0;
        read_over = true;  // until it gives bytes
        if (fails_now(true, reads++))
            return {0, ENOSPC};
        const std::size_t size = std::min({buffer.size(), input.size(), std::size_t{2}});
        input.copy(buffer.data(), size);
        input.remove_prefix(size);
        read_over = size == 0;
        return {size, 0};
    }

    int write(std::span<const char> bytes)
    {
        calls_after_over += write_over ? 1 : 0;
        write_over = true;  // until it takes the bytes
        if (fails_now(false, writes++))
            return ENOSPC;
        output.append(bytes.data(), bytes.size());
        write_over = false;
        return 0;
    }
};

std::vector<callback_failure> every_callback_failure()
{
    std::vector<callback_failure> failures;
    for (const failure_kind kind :
         {failure_kind::error_code, failure_kind::bad_alloc, failure_kind::other_exception}) {
        for (int call = 0; call < 4; ++call)
            failures.push_back({true, kind, call});
        for (int call = 0; call < 3; ++call)
            failures.push_back({false, kind, call});
    }
    return failures;
}

std::string describe(const callback_failure& failure)
{
    const char* const kinds[] = {"fails", "throws std::bad_alloc", "throws another exception"};
    return std::string(failure.in_read ? "read" : "write") + " " +
           kinds[static_cast<int>(failure.kind)] + " on call " + std::to_string(failure.call);
}

// What the output must be: after a failed read, the lines of the numbers
// before it (one number a read before it); after a failed write, the lines
// written before it.
std::string output_before(const callback_failure& failure)
{
    const std::string all = kuti::model::spell("1 2 3 ");
    std::size_t lines = static_cast<std::size_t>(failure.call);
    std::size_t end = 0;
    for (; lines > 0 && end != all.size(); --lines)
        end = all.find('\n', end) + 1;
    return all.substr(0, end);
}

int code_of(failure_kind kind)
{
    switch (kind) {
    case failure_kind::error_code:
        return ENOSPC;
    case failure_kind::bad_alloc:
        return ENOMEM;
    case failure_kind::other_exception:
        break;
    }
    return EIO;
}

TEST(SpellStream, AFailedOrThrowingCallbackIsNotCalledAgainAndItsExceptionLeaves)
{
    for (const callback_failure& failure : every_callback_failure()) {
        SCOPED_TRACE(describe(failure));
        failing_callbacks callbacks;
        callbacks.failure = failure;
        std::optional<kuti::run_outcome> outcome;
        std::string thrown = "nothing";
        try {
            outcome = kuti::spell_stream(
                [&callbacks](std::span<char> b) { return callbacks.read(b); },
                [&callbacks](std::span<const char> b) { return callbacks.write(b); });
        } catch (const std::bad_alloc&) {
            thrown = "std::bad_alloc";
        } catch (const std::runtime_error&) {
            thrown = "std::runtime_error";
        }
        const char* const expected_throw[] = {"nothing", "std::bad_alloc", "std::runtime_error"};
        EXPECT_EQ(thrown, expected_throw[static_cast<int>(failure.kind)]);
        if (outcome) {
            EXPECT_EQ(outcome->end, failure.in_read ? kuti::run_outcome::ending::read_error
                                                    : kuti::run_outcome::ending::write_error);
            EXPECT_EQ(outcome->error, ENOSPC);
        }
        EXPECT_EQ(callbacks.output, output_before(failure));
        EXPECT_EQ(callbacks.calls_after_over, 0);
        if (!failure.in_read) {
            EXPECT_EQ(callbacks.writes, failure.call + 1);
        }
    }
}

TEST(SpellStreamForC, AFailedOrThrowingCallbackIsNotCalledAgainAndEndsTheRunWithItsCode)
{
    for (const callback_failure& failure : every_callback_failure()) {
        SCOPED_TRACE(describe(failure));
        failing_callbacks callbacks;
        callbacks.failure = failure;
        const kuti_stream_result result = kuti_spell_stream(
            [](void* context, char* buffer, std::size_t size, int* error) -> std::ptrdiff_t {
                const kuti::io_result got =
                    static_cast<failing_callbacks*>(context)->read(std::span<char>(buffer, size));
                *error = got.error;
                return got.error != 0 ? -1 : static_cast<std::ptrdiff_t>(got.bytes);
            },
            &callbacks,
            [](void* context, const char* bytes, std::size_t size) {
                return static_cast<failing_callbacks*>(context)->write(
                    std::span<const char>(bytes, size));
            },
            &callbacks);
        EXPECT_EQ(result.ending, failure.in_read ? KUTI_READ_ERROR : KUTI_WRITE_ERROR);
        EXPECT_EQ(result.error, code_of(failure.kind));
        EXPECT_EQ(callbacks.output, output_before(failure));
        EXPECT_EQ(result.numbers, lines_of(callbacks.output));
        EXPECT_EQ(callbacks.calls_after_over, 0);
        if (!failure.in_read) {
            EXPECT_EQ(callbacks.writes, failure.call + 1);
        }
    }
}

TEST(Version, TheMacrosTheCAndTheCppFunctionsAgree)
{
    static_assert(KUTI_VERSION_MAJOR >= 1 && KUTI_VERSION_MINOR >= 0 && KUTI_VERSION_PATCH >= 0);
    const std::string from_numbers = std::to_string(KUTI_VERSION_MAJOR) + "." +
                                     std::to_string(KUTI_VERSION_MINOR) + "." +
                                     std::to_string(KUTI_VERSION_PATCH);
    EXPECT_EQ(from_numbers, KUTI_VERSION_STRING);
    // The library these tests run with is the one these headers came with.
    ASSERT_NE(kuti_version(), nullptr);
    EXPECT_STREQ(kuti_version(), KUTI_VERSION_STRING);
    EXPECT_EQ(kuti::version(), KUTI_VERSION_STRING);
}

}  // namespace
