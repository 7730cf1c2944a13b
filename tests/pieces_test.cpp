// Pieces of a larger input through the public headers: inputs cut into pieces
// at every byte (small inputs) or at random places (large ones), each piece
// surveyed and spelt on its own, against the model over the whole input.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kuti/kuti.h"
#include "kuti/kuti.hpp"
#include "model.hpp"

namespace {

// What the pieces of an input gave together: their lines joined in order,
// and the boundary after the last.
struct joined {
    std::string output;
    kuti::piece_boundary end;
};

// Cuts `input` at `cuts` (ascending offsets), surveys every piece, the last
// first (order must not matter), joins the surveys in order and spells every
// piece with the boundary before it. Checks that each piece wrote the lines
// that the join counted for it.
joined spell_in_pieces(std::string_view input, const std::vector<std::size_t>& cuts)
{
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        pieces.push_back(input.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(input.substr(from));
    std::vector<kuti::piece_survey> surveys(pieces.size());
    for (std::size_t i = pieces.size(); i-- > 0;)
        surveys[i] = kuti::survey_piece(pieces[i]);
    std::vector<kuti::piece_boundary> before{kuti::piece_boundary{}};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        before.push_back(kuti::after_piece(before[i], surveys[i], i + 1 == pieces.size()));
    joined result{{}, before.back()};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string lines;
        const kuti::piece_lines spelt = kuti::spell_piece(
            pieces[i], before[i], i + 1 == pieces.size(), [&lines](std::span<const char> out) {
                lines.append(out.data(), out.size());
                return 0;
            });
        EXPECT_EQ(spelt.error, 0);
        EXPECT_EQ(spelt.lines, before[i + 1].lines - before[i].lines)
            << "piece " << i << " of " << pieces.size();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
                  static_cast<std::ptrdiff_t>(spelt.lines));
        result.output += lines;
    }
    return result;
}

// The joined pieces against the model: the lines, their count, and how the
// run ended.
void expect_as_whole(std::string_view input, const joined& got, const std::string& how)
{
    const kuti::model::run_result whole = kuti::model::run(input);
    ASSERT_EQ(got.output, whole.output) << how;
    EXPECT_EQ(got.end.lines, static_cast<std::uint64_t>(
                                 std::count(whole.output.begin(), whole.output.end(), '\n')))
        << how;
    EXPECT_EQ(got.end.offset, input.size()) << how;
    if (whole.stopped_at_token) {
        EXPECT_EQ(got.end.reading, kuti::piece_reading::stopped) << how;
        EXPECT_EQ(got.end.token_offset, whole.token_offset) << how;
    } else {
        EXPECT_EQ(got.end.reading, kuti::piece_reading::between) << how;
    }
}

std::string printable(std::string_view input)
{
    std::string text;
    for (const char c : input)
        text += c >= ' ' && c <= '~' ? std::string(1, c) : "\\x" + std::to_string(+c);
    return '"' + text + '"';
}

// Inputs where numbers, signs, white space and tokens that are not numbers
// meet each other in every way the reading rules tell apart.
const std::string_view small_inputs[] = {
    "",
    "   \n\t ",
    "38215 61734902",
    "38215 61734902\n",
    "5-3",
    "5-3-",
    "12abc 5",
    "- 5",
    "--5",
    "+-5",
    "-",
    "+25 007 -0",
    "3.5 7",
    "0x10",
    "1 2 3 x",
    "1\r\n2\v3\f4\t5",
    "18446744073709551617 9223372036854775808",
    "123456789012345678901234567890123456789 1",
    "\xEF\xBB\xBF"
    "1",
    "1 \xEF\xBB\xBF",
    "7 8 +",
    "  -12  +34  ",
    "9999999 10000000 10000001 1000000000000",
};

TEST(Pieces, CutInTwoAndThreeAtEveryByteSpellAsTheWhole)
{
    for (const std::string_view input : small_inputs) {
        for (std::size_t a = 0; a <= input.size(); ++a) {
            expect_as_whole(input, spell_in_pieces(input, {a}),
                            printable(input) + " cut at " + std::to_string(a));
            for (std::size_t b = a; b <= input.size(); ++b)
                expect_as_whole(input, spell_in_pieces(input, {a, b}),
                                printable(input) + " cut at " + std::to_string(a) + " and " +
                                    std::to_string(b));
        }
    }
}

TEST(Pieces, EveryByteAPieceOfItsOwn)
{
    for (const std::string_view input : small_inputs) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = 1; at < input.size(); ++at)
            cuts.push_back(at);
        expect_as_whole(input, spell_in_pieces(input, cuts), printable(input) + " byte by byte");
    }
}

// A random number below `bound`.
std::size_t below(std::mt19937_64& random, std::size_t bound)
{
    return static_cast<std::size_t>(random() % bound);
}

// Random text of numbers of all lengths, runs of white space, signs, and
// rarely a token that is not a number; `stop` puts one near the end.
std::string random_input(std::mt19937_64& random, std::size_t size, bool stop)
{
    static constexpr std::string_view spaces = " \n\t\r";
    std::string text;
    while (text.size() < size) {
        const unsigned kind = static_cast<unsigned>(random() % 100);
        if (kind < 3)
            text += '-';
        else if (kind < 5)
            text += '+';
        const std::size_t digits = kind == 99   ? 3000
                                   : kind >= 90 ? 1 + below(random, 40)
                                                : 1 + below(random, 12);
        for (std::size_t i = 0; i < digits; ++i)
            text += static_cast<char>('0' + below(random, 10));
        const std::size_t gap = below(random, 100) < 97 ? 1 + below(random, 3) : below(random, 2);
        for (std::size_t i = 0; i < gap; ++i)
            text += spaces[below(random, spaces.size())];
    }
    if (stop)
        text += " 12 3x4 5 6\n";
    return text;
}

// Cuts of `input` into pieces of random sizes up to `most` bytes.
std::vector<std::size_t> random_cuts(std::mt19937_64& random, std::size_t size, std::size_t most)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1 + below(random, most); at < size; at += 1 + below(random, most))
        cuts.push_back(at);
    return cuts;
}

TEST(Pieces, LargeInputsInPiecesOfEverySizeSpellAsTheWhole)
{
    std::mt19937_64 random(2026);
    // Pieces of a few bytes cross every kind of place; pieces of hundreds of
    // kilobytes are read in several windows between their edges.
    for (const std::size_t most : {7U, 300U, 5000U, 70000U, 400000U}) {
        for (const bool stop : {false, true}) {
            const std::string input = random_input(random, 600000, stop);
            expect_as_whole(
                input, spell_in_pieces(input, random_cuts(random, input.size(), most)),
                "pieces of up to " + std::to_string(most) + " bytes" + (stop ? ", stopped" : ""));
        }
    }
}

TEST(Pieces, ATokenInAWindowBetweenTheEdgesStopsTheRunThere)
{
    // Long pieces: the token falls in the windows that the chunk passes read,
    // at a window's first byte, in its middle and at its end.
    std::mt19937_64 random(34);
    std::string head = random_input(random, 200000, false);
    head += ' ';
    for (const std::string_view token : {"x", "-", "+ 1", "12-", "5-x", "--1"}) {
        for (const std::size_t extra : {0U, 1U, 65535U, 65536U, 65537U, 131071U}) {
            std::string input = head;
            input.append(extra, ' ');
            input += token;
            input += " 5 6 7\n";
            input += random_input(random, 1000, false);
            expect_as_whole(input, spell_in_pieces(input, {5, input.size() - 3}),
                            std::string(token) + " after " + std::to_string(extra));
        }
    }
}

TEST(Pieces, ADigitRunAcrossManyPiecesWrapsAsOneNumber)
{
    std::mt19937_64 random(7);
    std::string input = "1 -";
    for (std::size_t i = 0; i < 1000000; ++i)
        input += static_cast<char>('0' + below(random, 10));
    input += "7 2";
    const std::vector<std::size_t> cuts = random_cuts(random, input.size(), 4096);
    const joined got = spell_in_pieces(input, cuts);
    expect_as_whole(input, got, "a million digits");
    EXPECT_EQ(got.end.lines, 3U);

    // The survey of a piece of digits alone: its value modulo 2^64, and the
    // power of ten that the join shifts the digits before by.
    const kuti::piece_survey digits = kuti::survey_piece(std::string_view(input).substr(100, 4000));
    EXPECT_EQ(digits.lead_digits, 4000U);
    EXPECT_EQ(digits.numbers, 0U);
    EXPECT_EQ(digits.reading, kuti::piece_reading::between);
}

TEST(Pieces, ASurveyTellsTheLeadDigitsAndHowTheRestEnds)
{
    struct survey_case {
        std::string_view piece;
        std::uint64_t lead_digits;
        std::uint64_t lead_value;
        std::uint64_t numbers;
        kuti::piece_reading reading;
        bool negative;
        std::uint64_t magnitude;
        std::uint64_t offset;
    };
    using enum kuti::piece_reading;
    const survey_case cases[] = {
        {"", 0, 0, 0, between, false, 0, 0},          {"042", 3, 42, 0, between, false, 0, 0},
        {"12 34 -56", 2, 12, 1, digits, true, 56, 0}, {"12 34 -", 2, 12, 1, sign, true, 0, 6},
        {"7-3 x 4", 1, 7, 1, stopped, false, 0, 4},   {" 1 2 ", 0, 0, 2, between, false, 0, 0},
        {"5 +", 1, 5, 0, sign, false, 0, 2},          {"x", 0, 0, 0, stopped, false, 0, 0},
    };
    for (const survey_case& c : cases) {
        const kuti::piece_survey got = kuti::survey_piece(c.piece);
        EXPECT_EQ(got.size, c.piece.size()) << c.piece;
        EXPECT_EQ(got.lead_digits, c.lead_digits) << c.piece;
        EXPECT_EQ(got.lead_value, c.lead_value) << c.piece;
        EXPECT_EQ(got.numbers, c.numbers) << c.piece;
        EXPECT_EQ(got.reading, c.reading) << c.piece;
        if (c.reading == digits || c.reading == sign) {
            EXPECT_EQ(got.negative, c.negative) << c.piece;
        }
        if (c.reading == digits) {
            EXPECT_EQ(got.magnitude, c.magnitude) << c.piece;
        }
        if (c.reading == sign || c.reading == stopped) {
            EXPECT_EQ(got.offset, c.offset) << c.piece;
        }
    }
}

TEST(Pieces, AFailedWriteEndsThePieceWithTheLinesWrittenBefore)
{
    std::string input;
    for (int i = 0; i < 200000; ++i)
        input += std::to_string(i * 7919) + ' ';
    int calls = 0;
    std::uint64_t taken = 0;
    const kuti::piece_lines spelt =
        kuti::spell_piece(input, {}, true, [&](std::span<const char> out) {
            if (++calls == 3)
                return EPIPE;
            taken += static_cast<std::uint64_t>(std::count(out.begin(), out.end(), '\n'));
            return 0;
        });
    EXPECT_EQ(spelt.error, EPIPE);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(spelt.lines, taken);
    EXPECT_GT(taken, 0U);
}

TEST(Pieces, APieceAfterTheRunStoppedWritesNothing)
{
    const kuti::piece_boundary stopped{10, 4, kuti::piece_reading::stopped, false, 0, 3};
    const std::string_view piece = "1 2 3";
    const kuti::piece_lines spelt =
        kuti::spell_piece(piece, stopped, true, [](std::span<const char>) {
            ADD_FAILURE() << "wrote after the run stopped";
            return 0;
        });
    EXPECT_EQ(spelt.lines, 0U);
    const kuti::piece_boundary after = kuti::after_piece(stopped, kuti::survey_piece(piece), true);
    EXPECT_EQ(after.reading, kuti::piece_reading::stopped);
    EXPECT_EQ(after.lines, 4U);
    EXPECT_EQ(after.token_offset, 3U);
    EXPECT_EQ(after.offset, 15U);
}

// A write callback written in C++ that throws has failed to write,
// whatever it threw: even its std::invalid_argument is no refusal of the
// piece (a read error, EINVAL) but a failed write, with EIO, and its
// std::bad_alloc is ENOMEM; the lines before stay counted, in the C calls
// for pieces and for streams alike.
TEST(Pieces, ACallbackThatThrowsFailsItsWriteWhateverItThrew)
{
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += std::to_string(i) + ' ';
    struct thrower {
        int calls = 0;
        int kind;
        std::uint64_t taken = 0;
    };
    const auto write = [](void* context, const char* bytes, size_t size) -> int {
        thrower& t = *static_cast<thrower*>(context);
        if (++t.calls == 2) {
            if (t.kind == 0)
                throw std::invalid_argument("the callback's own refusal");
            if (t.kind == 1)
                throw std::bad_alloc();
            throw std::runtime_error("the callback broke");
        }
        t.taken += static_cast<std::uint64_t>(std::count(bytes, bytes + size, '\n'));
        return 0;
    };
    const int expected[] = {EIO, ENOMEM, EIO};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const kuti_piece_boundary start{};
        thrower piece{0, kind};
        const kuti_stream_result spelt =
            kuti_spell_piece(input.data(), input.size(), &start, 1, write, &piece);
        EXPECT_EQ(spelt.ending, KUTI_WRITE_ERROR);
        EXPECT_EQ(spelt.error, expected[kind]);
        EXPECT_EQ(piece.calls, 2);
        EXPECT_EQ(spelt.numbers, piece.taken);
        EXPECT_GT(piece.taken, 0U);

        struct reader {
            std::string_view left;
        } source{input};
        const auto read = [](void* context, char* buffer, size_t size, int*) -> ptrdiff_t {
            std::string_view& left = static_cast<reader*>(context)->left;
            const std::size_t n = std::min(size, left.size());
            std::copy_n(left.data(), n, buffer);
            left.remove_prefix(n);
            return static_cast<ptrdiff_t>(n);
        };
        thrower stream{0, kind};
        const kuti_stream_result streamed = kuti_spell_stream(read, &source, write, &stream);
        EXPECT_EQ(streamed.ending, KUTI_WRITE_ERROR);
        EXPECT_EQ(streamed.error, expected[kind]);
        EXPECT_EQ(stream.calls, 2);
        EXPECT_EQ(streamed.numbers, stream.taken);
        EXPECT_GT(stream.taken, 0U);
    }
}

// The C calls, on the same cuts as the C++ calls.
TEST(Pieces, TheCCallsJoinAndSpellAsTheCppCalls)
{
    const std::string_view input = "38215 617349-02 1x";
    for (std::size_t a = 0; a <= input.size(); ++a) {
        const std::string_view first = input.substr(0, a);
        const std::string_view second = input.substr(a);
        kuti_piece_survey surveys[2];
        ASSERT_EQ(kuti_survey_piece(first.data(), first.size(), &surveys[0]), 0);
        ASSERT_EQ(kuti_survey_piece(second.data(), second.size(), &surveys[1]), 0);
        const kuti_piece_boundary start{};
        kuti_piece_boundary middle, end;
        ASSERT_EQ(kuti_after_piece(&start, &surveys[0], 0, &middle), 0);
        ASSERT_EQ(kuti_after_piece(&middle, &surveys[1], 1, &end), 0);
        // The boundary after may take the place of the one before.
        kuti_piece_boundary in_place = middle;
        ASSERT_EQ(kuti_after_piece(&in_place, &surveys[1], 1, &in_place), 0);
        EXPECT_EQ(
            std::tie(in_place.offset, in_place.lines, in_place.reading, in_place.token_offset),
            std::tie(end.offset, end.lines, end.reading, end.token_offset));
        std::string output;
        const auto collect = [](void* context, const char* bytes, size_t size) {
            static_cast<std::string*>(context)->append(bytes, size);
            return 0;
        };
        const kuti_stream_result one =
            kuti_spell_piece(first.data(), first.size(), &start, 0, collect, &output);
        const kuti_stream_result two =
            kuti_spell_piece(second.data(), second.size(), &middle, 1, collect, &output);
        const kuti::model::run_result whole = kuti::model::run(input);
        EXPECT_EQ(output, whole.output) << "cut at " << a;
        EXPECT_EQ(one.ending, KUTI_FINISHED);
        EXPECT_EQ(one.numbers + two.numbers, end.lines);
        EXPECT_EQ(end.reading, KUTI_STOPPED);
        EXPECT_EQ(end.token_offset, whole.token_offset);
    }
    const auto never = [](void*, const char*, size_t) { return EIO; };
    const kuti_piece_boundary start{};
    const kuti_stream_result failed = kuti_spell_piece("1 2", 3, &start, 1, never, nullptr);
    EXPECT_EQ(failed.ending, KUTI_WRITE_ERROR);
    EXPECT_EQ(failed.error, EIO);
    EXPECT_EQ(failed.numbers, 0U);
}

// The boundary after `piece` from `before`, in C++.
kuti::piece_boundary after(const kuti::piece_boundary& before, std::string_view piece,
                           bool last = false)
{
    return kuti::after_piece(before, kuti::survey_piece(piece), last);
}

kuti_piece_survey c_survey(const kuti::piece_survey& s)
{
    return {s.size,
            s.lead_digits,
            s.lead_value,
            s.numbers,
            static_cast<int>(s.reading),
            s.negative ? 1 : 0,
            s.magnitude,
            s.offset};
}

kuti_piece_boundary c_boundary(const kuti::piece_boundary& b)
{
    return {b.offset,           b.lines,     static_cast<int>(b.reading),
            b.negative ? 1 : 0, b.magnitude, b.token_offset};
}

// Refused by the C++ and the C calls alike, before anything is written:
// after_piece(before, survey) and, with a piece of survey.size bytes,
// spell_piece(piece, before) when `before` alone is at fault.
void expect_refused(const kuti::piece_boundary& before, const kuti::piece_survey& survey,
                    bool boundary_at_fault, const std::string& how)
{
    for (const bool last : {false, true}) {
        EXPECT_THROW(kuti::after_piece(before, survey, last), std::invalid_argument) << how;
        const kuti_piece_boundary c_before = c_boundary(before);
        const kuti_piece_survey c_piece = c_survey(survey);
        kuti_piece_boundary untouched{1, 2, KUTI_SIGN, 1, 3, 4};
        EXPECT_EQ(kuti_after_piece(&c_before, &c_piece, last ? 1 : 0, &untouched), EINVAL) << how;
        EXPECT_EQ(untouched.lines, 2U) << how;
        EXPECT_EQ(untouched.token_offset, 4U) << how;
    }
    if (!boundary_at_fault)
        return;
    const std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(survey.size, 64)),
                            '7');
    int writes = 0;
    EXPECT_THROW(kuti::spell_piece(piece, before, true,
                                   [&writes](std::span<const char>) {
                                       ++writes;
                                       return 0;
                                   }),
                 std::invalid_argument)
        << how;
    const kuti_piece_boundary c_before = c_boundary(before);
    const auto count = [](void* context, const char*, size_t) {
        ++*static_cast<int*>(context);
        return 0;
    };
    const kuti_stream_result refused =
        kuti_spell_piece(piece.data(), piece.size(), &c_before, 1, count, &writes);
    EXPECT_EQ(refused.ending, KUTI_READ_ERROR) << how;
    EXPECT_EQ(refused.error, EINVAL) << how;
    EXPECT_EQ(refused.numbers, 0U) << how;
    EXPECT_EQ(writes, 0) << how;
}

TEST(Pieces, SurveysThatNoPieceCouldGiveAreRefused)
{
    using enum kuti::piece_reading;
    struct survey_case {
        const char* what;
        std::string_view piece;  // whose survey is changed
        void (*change)(kuti::piece_survey&);
    };
    const survey_case cases[] = {
        {"lead digits above the size", "5", [](kuti::piece_survey& s) { s.lead_digits = 5; }},
        {"a lead value longer than its digits", "12 ",
         [](kuti::piece_survey& s) { s.lead_value = 100; }},
        {"a lead value with no lead digits", " 1", [](kuti::piece_survey& s) { s.lead_value = 3; }},
        {"more numbers than the bytes hold", " 1 2 ", [](kuti::piece_survey& s) { s.numbers = 3; }},
        {"a sign before the last byte", "12 -", [](kuti::piece_survey& s) { s.offset = 2; }},
        {"a sign past the piece", "12 -", [](kuti::piece_survey& s) { s.offset = 4; }},
        {"a sign in a piece of digits alone", "12",
         [](kuti::piece_survey& s) {
             s.reading = sign;
             s.offset = 1;
         }},
        {"a token past the piece", "1 x", [](kuti::piece_survey& s) { s.offset = 3; }},
        {"a token in the lead digits", "12x", [](kuti::piece_survey& s) { s.offset = 1; }},
        {"digits with no room for them", "12 ", [](kuti::piece_survey& s) { s.reading = digits; }},
        {"an offset past the piece", " 1 ", [](kuti::piece_survey& s) { s.offset = 3; }},
        {"a reading outside the four", " 1 ",
         [](kuti::piece_survey& s) { s.reading = static_cast<kuti::piece_reading>(4); }},
    };
    for (const survey_case& c : cases) {
        kuti::piece_survey survey = kuti::survey_piece(c.piece);
        // The survey as it came is taken, from the start and from elsewhere.
        EXPECT_NO_THROW(kuti::after_piece({}, survey, true)) << c.what;
        EXPECT_NO_THROW(kuti::after_piece(after({}, "5 -"), survey, false)) << c.what;
        c.change(survey);
        expect_refused({}, survey, false, c.what);
        expect_refused(after({}, "1 2 3"), survey, false, std::string(c.what) + ", later");
    }
    // A reading outside the four in C, beyond what the C++ type holds.
    kuti_piece_survey c_piece = c_survey(kuti::survey_piece(std::string_view("1")));
    c_piece.reading = 256 + KUTI_BETWEEN;
    const kuti_piece_boundary start{};
    kuti_piece_boundary end{};
    EXPECT_EQ(kuti_after_piece(&start, &c_piece, 1, &end), EINVAL);
}

TEST(Pieces, BoundariesThatNoPieceCouldGiveAreRefused)
{
    using enum kuti::piece_reading;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    struct boundary_case {
        const char* what;
        kuti::piece_boundary before;
    };
    const boundary_case cases[] = {
        {"more lines than the bytes before hold", {4, 3, between, false, 0, 0}},
        {"lines that would wrap", {10, most, digits, false, 7, 0}},
        {"a sign that is not the byte before", {5, 1, sign, true, 0, 3}},
        {"a sign at the start", {0, 0, sign, false, 0, 0}},
        {"a sign before the start", {0, 0, sign, false, 0, most}},
        {"a token at the boundary", {5, 1, stopped, false, 0, 5}},
        {"digits at the start", {0, 0, digits, false, 5, 0}},
        {"a token offset past the boundary", {5, 1, between, false, 0, 9}},
        {"a reading outside the four", {5, 1, static_cast<kuti::piece_reading>(9), false, 0, 0}},
    };
    const kuti::piece_survey piece = kuti::survey_piece(std::string_view(" 5 "));
    for (const boundary_case& c : cases)
        expect_refused(c.before, piece, true, c.what);
    // Offsets that would pass 2^64: the join and the second pass alike.
    const kuti::piece_boundary near_the_end{most - 2, 0, between, false, 0, 0};
    expect_refused(near_the_end, kuti::survey_piece(std::string_view("1 2")), true,
                   "an offset past 2^64");

    // A reading outside the four in C, beyond what the C++ type holds.
    const kuti_piece_boundary c_before{0, 0, -1, 0, 0, 0};
    const kuti_piece_survey c_piece = c_survey(piece);
    kuti_piece_boundary end{};
    EXPECT_EQ(kuti_after_piece(&c_before, &c_piece, 1, &end), EINVAL);
    int writes = 0;
    const auto count = [](void* context, const char*, size_t) {
        ++*static_cast<int*>(context);
        return 0;
    };
    EXPECT_EQ(kuti_spell_piece(" 5 ", 3, &c_before, 1, count, &writes).error, EINVAL);
    EXPECT_EQ(writes, 0);
}

TEST(Pieces, TheBoundariesAtTheLimitsArePlacesOfAnInput)
{
    using enum kuti::piece_reading;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // As many lines as bytes allow: "1 2 3" ended, then more.
    const kuti::piece_boundary full = after({}, "1 2 3", true);
    ASSERT_EQ(full.lines, 3U);
    EXPECT_EQ(after(full, " 4 ").lines, 4U);
    // The last byte of the offsets: a piece that ends there, with a sign
    // just before it and a token at it.
    const kuti::piece_boundary near_the_end{most - 7, 0, between, false, 0, 0};
    const kuti::piece_boundary at_the_end = after(near_the_end, " 1 -2 -", false);
    EXPECT_EQ(at_the_end.offset, most);
    EXPECT_EQ(at_the_end.reading, sign);
    EXPECT_EQ(at_the_end.token_offset, most - 1);
    EXPECT_EQ(at_the_end.lines, 2U);
    const kuti::piece_boundary ended =
        kuti::after_piece(at_the_end, kuti::survey_piece(std::string_view()), true);
    EXPECT_EQ(ended.reading, stopped);
    EXPECT_EQ(ended.token_offset, most - 1);
    std::string lines;
    const kuti::piece_lines spelt = kuti::spell_piece(std::string_view(" 1 -2 -"), near_the_end,
                                                      true, [&lines](std::span<const char> out) {
                                                          lines.append(out.data(), out.size());
                                                          return 0;
                                                      });
    EXPECT_EQ(spelt.lines, 2U);
    EXPECT_EQ(lines, "  1. 1\n  2.\n");
    // A survey whose numbers fill its bytes, and lead digits to its end.
    const kuti::piece_survey dense = kuti::survey_piece(std::string_view(" 1 2 3 4 "));
    EXPECT_EQ(dense.numbers, 4U);
    EXPECT_EQ(after(full, " 1 2 3 4 ").lines, 7U);
    // (10^19 + 9999999999999999999) modulo 2^64:
    EXPECT_EQ(after(after({}, "1"), "9999999999999999999").magnitude, 1553255926290448383U);
}

}  // namespace
