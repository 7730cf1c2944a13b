// The reading loop against the plain model in model.hpp, on thousands of
// generated inputs fed whole and in reads of random sizes: every line must
// agree byte for byte. The inputs also go through the worker threads,
// in chunks so small that their seams fall everywhere and in chunks of the
// program's size, and through reads and writes that fail in the middle.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_io.hpp"
#include "model.hpp"

namespace kuti {
namespace {

using testing::engine_setup;
using testing::setup_for;
using testing::spell_in_reads;
using testing::spell_with_engine;

// The worker threads, from 2 to 16, with chunks of 1, 3, 5, 8 and 61 bytes:
// seams inside numbers, between signs and digits, in runs of white space,
// and numbers longer than a chunk.
const std::vector<stream_options> tiny_chunks = {{2, 1}, {3, 3}, {4, 8}, {7, 61}, {16, 5}};
// For inputs of many chunks: larger chunks, and the program's own, which
// many workers cut smaller.
const std::vector<stream_options> larger_chunks = {{2, 61},
                                                   {3, 1000},
                                                   {2, stream_options{}.chunk_size},
                                                   {5, stream_options{}.chunk_size},
                                                   {16, stream_options{}.chunk_size}};

// How many of `all` rounds a test of generated inputs runs: one in
// KUTI_DIFFERENTIAL_ROUNDS_DIVISOR where the environment sets it, as the
// presets of the builds tested under an emulator do, at ten to twenty times
// the cost of a round here. Fewer rounds see fewer random inputs, but every
// engine and every size of chunk and of input still comes round.
int rounds(int all)
{
    const char* divisor = std::getenv("KUTI_DIFFERENTIAL_ROUNDS_DIVISOR");
    const int by = divisor != nullptr ? std::atoi(divisor) : 1;
    return by > 1 ? std::max(all / by, 1) : all;
}

// The one of `engines` whose turn it is: cases take them in turn.
std::vector<stream_options> in_turn(const std::vector<stream_options>& engines, std::size_t turn)
{
    return {engines[turn % engines.size()]};
}

std::string describe(const stream_options& options)
{
    return std::to_string(options.threads) + " threads, chunks of " +
           std::to_string(options.chunk_size) + " bytes";
}

// The model must itself give the lines the program is known for, or the
// comparisons below prove nothing.
TEST(Model, GivesTheKnownLines)
{
    EXPECT_EQ(model::spell("38215 61734902\n"),
              "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n");
    EXPECT_EQ(model::spell("0 -5 +25 007 10000000 1000000000000 5-3 3.5"),
              "  1.\n  2.\n  3. 25\n  4. 7\n  5. 1 kuti\n  6. 1 lakh kuti\n  7. 5\n  8.\n"
              "  9. 3\n");
    EXPECT_EQ(model::spell("9223372036854775807 9223372036854775808 18446744073709551617"),
              "  1. 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7\n"
              "  2.\n  3. 1\n");
    EXPECT_EQ(model::spell("100100 12abc 5"), "  1. 1 lakh 1 shata\n  2. 12\n");
    EXPECT_EQ(model::spell_line(1000, 5), "1000. 5\n");
}

// Shows a long input or output near `at` only, so a failure stays readable.
std::string excerpt(const std::string& text, std::size_t at)
{
    const std::size_t from = at < 80 ? 0 : at - 80;
    return ::testing::PrintToString(text.substr(from, 160)) + " (from byte " +
           std::to_string(from) + " of " + std::to_string(text.size()) + ")";
}

::testing::AssertionResult same_output(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << "output differs at byte " << at << "\n  got:      " << excerpt(got, at)
           << "\n  expected: " << excerpt(expected, at);
}

// A fingerprint of a case, its input and its read sizes (FNV-1a over both): the
// same on every run and every platform.
std::uint64_t case_fingerprint(const std::string& input, const std::vector<std::size_t>& read_sizes)
{
    std::uint64_t hash = 14695981039346656037u;
    const auto mix = [&hash](std::uint64_t byte) { hash = (hash ^ byte) * 1099511628211u; };
    for (const char c : input)
        mix(static_cast<unsigned char>(c));
    for (const std::size_t read_size : read_sizes)
        for (int shift = 0; shift < 64; shift += 8)
            mix((static_cast<std::uint64_t>(read_size) >> shift) & 0xff);
    return hash;
}

// Expects the program to write what the model writes for `input`, fed whole
// and in reads of the given sizes to the one-thread loop, and in those to
// each of the threaded `engines`.
void expect_same_as_model(const std::string& input, const std::vector<std::size_t>& read_sizes,
                          const std::vector<stream_options>& engines)
{
    const std::string expected = model::spell(input);
    const std::string shown_input =
        input.size() <= 400 ? ::testing::PrintToString(input) : excerpt(input, 0);
    const auto whole = spell_in_reads(input);
    ASSERT_TRUE(same_output(whole.output, expected)) << "input: " << shown_input;
    ASSERT_EQ(whole.outcome.end, run_outcome::ending::finished);
    const auto cut = spell_in_reads(input, read_sizes);
    ASSERT_TRUE(same_output(cut.output, expected))
        << "input: " << shown_input << "\npieces: " << ::testing::PrintToString(read_sizes);
    ASSERT_EQ(cut.outcome.end, run_outcome::ending::finished);
    for (const stream_options& options : engines) {
        for (const bool by_position : {false, true}) {
            engine_setup setup = setup_for(options, read_sizes);
            setup.by_position = by_position;
            const auto threaded = spell_with_engine(input, setup);
            ASSERT_TRUE(same_output(threaded.output, expected))
                << "input: " << shown_input << "\npieces: " << ::testing::PrintToString(read_sizes)
                << "\n"
                << describe(options) << (by_position ? ", read by position" : "");
            ASSERT_NE(threaded.outcome.end, input_outcome::ending::read_error);
            ASSERT_NE(threaded.outcome.end, input_outcome::ending::write_error);
            ASSERT_EQ(threaded.flushed, 0);
            ASSERT_FALSE(threaded.misused);
        }
    }
    // As a pipe whose every third read would wait, on the first engine, for
    // one case in four: each wait is a hand-over between threads. Which cases
    // is told by the case alone, so that the same ones go through the pipe
    // whatever tests ran before and in whatever order.
    if (!engines.empty() && case_fingerprint(input, read_sizes) % 4 == 0) {
        engine_setup setup = setup_for(engines.front(), read_sizes);
        setup.kind = input_kind::may_wait;
        setup.wait_every = 3;
        const auto piped = spell_with_engine(input, setup);
        ASSERT_TRUE(same_output(piped.output, expected))
            << "input: " << shown_input << "\npieces: " << ::testing::PrintToString(read_sizes)
            << "\n"
            << describe(engines.front()) << ", as a pipe";
        ASSERT_EQ(piped.flushed, 0);
        ASSERT_FALSE(piped.misused);
    }
}

// Every byte value after a number: digits extend it, white space separates,
// a sign starts the next number, anything else ends the run.
TEST(AgainstModel, EveryByteAfterANumber)
{
    for (int byte = 0; byte < 256; ++byte) {
        std::string input = "61734902";
        input += static_cast<char>(byte);
        input += "38215 7\n";
        SCOPED_TRACE("byte " + std::to_string(byte));
        for (std::size_t read_size = 1; read_size <= input.size(); ++read_size)
            expect_same_as_model(input, {read_size}, {});
        expect_same_as_model(input, {}, tiny_chunks);
    }
}

// Values at each unit boundary, below and above, in the kuti count as well as
// below one kuti, and at both ends of the 64-bit range and past them.
std::vector<std::string> boundary_numbers()
{
    std::vector<std::string> numbers;
    const std::uint64_t units[] = {100, 1000, 100000, 10000000};
    for (const std::uint64_t unit : units) {
        // The unit itself, and the unit as a kuti count.
        for (const std::uint64_t at : {unit, unit * 10000000}) {
            for (const std::uint64_t value : {at - 1, at, at + 1})
                numbers.push_back(std::to_string(value));
        }
    }
    for (const std::uint64_t kuti_count : {std::uint64_t{99999}, std::uint64_t{100000},
                                           std::uint64_t{2147483647}, std::uint64_t{2147483648}})
        for (const std::uint64_t rest : {std::uint64_t{0}, std::uint64_t{9999999}})
            numbers.push_back(std::to_string(kuti_count * 10000000 + rest));
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t half = top / 2;
    for (const std::uint64_t value : {half - 1, half, half + 1, half + 2, top - 1, top})
        numbers.push_back(std::to_string(value));
    for (const char* beyond :
         {"18446744073709551616", "18446744073709551617", "99999999999999999999",
          "100000000000000000000", "9999999999999999999999999"})
        numbers.push_back(beyond);
    return numbers;
}

TEST(AgainstModel, UnitBoundariesAndTheEndsOfTheRange)
{
    std::string input;
    for (const std::string& number : boundary_numbers())
        for (const char* sign : {"", "+", "-"})
            input += sign + number + "\n";
    // Reads of 1 to 64 bytes: each boundary value lands across a cut.
    for (std::size_t read_size = 1; read_size <= 64; ++read_size)
        expect_same_as_model(input, {read_size}, in_turn(tiny_chunks, read_size));
}

// Random inputs: numbers of 1 to 25 digits, with and without signs and
// leading zeros, boundary values, separators of every kind, and now and then
// a byte that ends the run or a sign on its own.
class generated_input {
public:
    explicit generated_input(std::uint64_t seed) : random(seed) {}

    std::string next()
    {
        std::string input;
        const std::size_t tokens = pick(0, 12);
        for (std::size_t t = 0; t < tokens; ++t) {
            input += separator();
            input += number();
        }
        switch (pick(0, 5)) {
        case 0:
            input += static_cast<char>(pick(0, 255));  // any byte: may end the run
            input += number();
            break;
        case 1:
            input += separator();
            break;
        default:
            break;
        }
        return input;
    }

    std::vector<std::size_t> read_sizes()
    {
        std::vector<std::size_t> sizes(pick(1, 8));
        for (std::size_t& size : sizes)
            size = pick(0, 4) == 0 ? pick(0, 70000) : pick(1, 12);
        return sizes;
    }

private:
    std::size_t pick(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    }

    std::string separator()
    {
        static constexpr char white[] = {' ', '\t', '\n', '\v', '\f', '\r'};
        std::string text(pick(pick(0, 9) == 0 ? 0 : 1, 3), ' ');
        for (char& c : text)
            c = white[pick(0, 5)];
        return text;
    }

    std::string number()
    {
        static const std::vector<std::string> boundaries = boundary_numbers();
        std::string text;
        switch (pick(0, 3)) {
        case 0:
            text = "-";
            break;
        case 1:
            text = "+";
            break;
        default:
            break;
        }
        if (pick(0, 4) == 0)
            text.append(pick(1, 30), '0');
        if (pick(0, 3) == 0) {
            text += boundaries[pick(0, boundaries.size() - 1)];
        } else {
            const std::size_t digits = pick(1, 25);
            for (std::size_t d = 0; d < digits; ++d)
                text += static_cast<char>('0' + pick(0, 9));
        }
        return text;
    }

    std::mt19937_64 random;
};

TEST(AgainstModel, GeneratedInputsWholeAndInReadsOfRandomSizes)
{
    generated_input generate(20240615);
    std::size_t lines = 0;
    for (int round = 0; round < rounds(4000); ++round) {
        const std::string input = generate.next();
        lines += model::spell(input).size();
        // Every fourth input through the threads too, in turn: starting
        // threads for every one takes minutes under wine.
        const auto turn = static_cast<std::size_t>(round);
        expect_same_as_model(
            input, generate.read_sizes(),
            turn % 4 == 0 ? in_turn(tiny_chunks, turn / 4) : std::vector<stream_options>{});
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(lines, 0U);  // the generator makes numbers, not only noise
}

// Many generated inputs run together, so that the output spans several
// blocks and the labels grow past three places.
TEST(AgainstModel, GeneratedInputsRunTogether)
{
    generated_input generate(7);
    std::string input;
    while (input.size() < 300000) {
        input += generate.next();
        input += '\n';
    }
    // Only bytes that keep the run going: cut each input at its first byte
    // that is neither white space, sign nor digit.
    for (char& c : input)
        if (!model::is_white_space(c) && !model::is_digit(c) && c != '+' && c != '-')
            c = ' ';
    // A lone sign would end the run too.
    for (std::size_t at = 0; at < input.size(); ++at)
        if ((input[at] == '+' || input[at] == '-') &&
            (at + 1 == input.size() || !model::is_digit(input[at + 1])))
            input[at] = ' ';
    const std::string expected = model::spell(input);
    ASSERT_NE(expected.find("\n1000."), std::string::npos);
    for (const std::vector<std::size_t>& read_sizes :
         {std::vector<std::size_t>{}, std::vector<std::size_t>{1, 7, 4096, 3},
          std::vector<std::size_t>{65535, 65537, 2}}) {
        expect_same_as_model(input, read_sizes, larger_chunks);
        if (HasFatalFailure())
            return;
    }
}

// How the one-thread loop ends on `input` followed by a failed read: at a
// token that is no number before the failure, or by the failure.
input_outcome::ending ending_with_read_error(std::string_view input)
{
    return model::run(input).read_to_the_end ? input_outcome::ending::read_error
                                             : input_outcome::ending::not_a_number;
}

// A read fails after any number of bytes: the lines of the numbers before it
// are all written, nothing else, and the failure is reported unless a token
// that is no number ended the run first. The one-thread loop and the worker
// threads agree, reading in turn or by position; and by position, a file
// cut shorter there while it is read ends there, as a shorter file would.
TEST(AgainstModel, ReadFailsInTheMiddle)
{
    generated_input generate(31337);
    std::vector<stream_options> engines = tiny_chunks;
    engines.push_back(stream_options{});
    for (int round = 0; round < rounds(300); ++round) {
        const std::string input = generate.next() + generate.next() + generate.next();
        const std::size_t fail_at =
            round % 3 == 0 ? input.size() : static_cast<std::size_t>(round) % (input.size() + 1);
        const std::string_view before(input.data(), fail_at);
        const std::string expected = model::spell(before);
        for (const stream_options& options : engines) {
            for (const bool by_position : {false, true}) {
                engine_setup setup = setup_for(options, generate.read_sizes());
                setup.read_fails_after = fail_at;
                setup.by_position = by_position;
                setup.ends_early = by_position && round % 2 == 1;
                const auto way = [&] {
                    return describe(options) + (by_position ? ", read by position" : "") +
                           (setup.ends_early ? ", cut short" : "");
                };
                const auto run = spell_with_engine(input, setup);
                ASSERT_TRUE(same_output(run.output, expected))
                    << "input: " << ::testing::PrintToString(input) << "\nread fails after "
                    << fail_at << " bytes, " << way();
                // Cut short, the input is as if it had ended there.
                const input_outcome::ending ending =
                    !setup.ends_early                     ? ending_with_read_error(before)
                    : model::run(before).stopped_at_token ? input_outcome::ending::not_a_number
                                                          : input_outcome::ending::end_of_input;
                ASSERT_EQ(run.outcome.end, ending)
                    << "input: " << ::testing::PrintToString(input) << ", " << way();
                if (run.outcome.end == input_outcome::ending::read_error) {
                    ASSERT_EQ(run.outcome.error, EIO);
                }
                ASSERT_EQ(run.flushed, 0);
                ASSERT_FALSE(run.misused) << "read again after the input was over";
            }
        }
    }
}

// Input that never stops the run, long enough for several blocks of output.
std::string numbers_only(std::uint64_t seed, std::size_t size)
{
    generated_input generate(seed);
    std::string input;
    while (input.size() < size) {
        for (char c : generate.next())
            if (model::is_white_space(c) || model::is_digit(c))
                input += c;
        input += '\n';
    }
    return input;
}

// A write fails, first, early or half-way: what was written is the start of
// the model's lines, the failure is reported, nothing is written after it,
// and every thread stops (the run ends at all).
TEST(AgainstModel, WriteFailsInTheMiddle)
{
    const std::string input = numbers_only(99, 200000);
    const std::string expected = model::spell(input);
    std::vector<stream_options> engines = larger_chunks;
    engines.push_back(stream_options{});
    for (const stream_options& options : engines) {
        const auto clean = spell_with_engine(input, setup_for(options));
        ASSERT_TRUE(same_output(clean.output, expected)) << describe(options);
        ASSERT_GT(clean.writes, 3U) << describe(options);
        for (const std::size_t failing :
             {std::size_t{0}, std::size_t{1}, clean.writes / 2, clean.writes - 1}) {
            engine_setup setup = setup_for(options);
            setup.failing_write = failing;
            const auto run = spell_with_engine(input, setup);
            ASSERT_EQ(run.flushed, ENOSPC) << describe(options) << ", write " << failing;
            ASSERT_LT(run.output.size(), expected.size());
            ASSERT_EQ(expected.compare(0, run.output.size(), run.output), 0)
                << describe(options) << ", write " << failing;
            ASSERT_FALSE(run.misused) << "wrote again after a failed write";
            if (run.outcome.end == input_outcome::ending::write_error) {
                ASSERT_EQ(run.outcome.error, ENOSPC);
            }
        }
    }
}

}  // namespace
}  // namespace kuti
