// The unit table, the group printer and the line label.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output.hpp"
#include "units.hpp"

namespace kuti {
namespace {

// Runs `print` on a fresh output buffer and returns what it wrote.
template <typename Print>
std::string written_by(Print print)
{
    std::string text;
    output_buffer out([&text](std::span<const char> bytes) {
        text.append(bytes.data(), bytes.size());
        return 0;
    });
    out.line_end(print(out.line_start()));
    out.write_out();
    return text;
}

struct group_case {
    std::int64_t value;
    const char* spelt;
};

void PrintTo(const group_case& c, std::ostream* os)
{
    *os << c.value;
}

// A case's name in the test's: its value, with "minus_" for a sign.
std::string value_name(const ::testing::TestParamInfo<group_case>& info)
{
    const std::int64_t value = info.param.value;
    if (value >= 0)
        return std::to_string(value);
    return "minus_" + std::to_string(0 - static_cast<std::uint64_t>(value));
}

class GroupPrinter : public ::testing::TestWithParam<group_case> {};

TEST_P(GroupPrinter, SpellsLakhHajarShataAndRemainder)
{
    const auto [value, spelt] = GetParam();
    EXPECT_EQ(written_by([value](char* to) { return print_lower_units(value, to); }), spelt)
        << "value " << value;
}

INSTANTIATE_TEST_SUITE_P(Examples, GroupPrinter,
                         ::testing::Values(group_case{38215, " 38 hajar 2 shata 15"},
                                           group_case{1734902, " 17 lakh 34 hajar 9 shata 2"},
                                           group_case{7, " 7"},
                                           group_case{12345678, " 123 lakh 45 hajar 6 shata 78"},
                                           group_case{100100, " 1 lakh 1 shata"},
                                           group_case{100001, " 1 lakh 1"},
                                           group_case{101010, " 1 lakh 1 hajar 10"}),
                         value_name);

// Each unit boundary and the powers of ten either side of it: a count is
// written only when the value reaches the divisor, zero counts never.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, GroupPrinter,
    ::testing::Values(
        group_case{1, " 1"}, group_case{9, " 9"}, group_case{10, " 10"}, group_case{99, " 99"},
        group_case{100, " 1 shata"}, group_case{101, " 1 shata 1"}, group_case{999, " 9 shata 99"},
        group_case{1000, " 1 hajar"}, group_case{1001, " 1 hajar 1"},
        group_case{9999, " 9 hajar 9 shata 99"}, group_case{10000, " 10 hajar"},
        group_case{99999, " 99 hajar 9 shata 99"}, group_case{100000, " 1 lakh"},
        group_case{999999, " 9 lakh 99 hajar 9 shata 99"}, group_case{1000000, " 10 lakh"},
        group_case{9999999, " 99 lakh 99 hajar 9 shata 99"}, group_case{10000000, " 100 lakh"},
        group_case{99999999, " 999 lakh 99 hajar 9 shata 99"}, group_case{100000000, " 1000 lakh"}),
    value_name);

// Zero and negative values write nothing; the largest values a kuti count
// can take keep an unbounded lakh count.
INSTANTIATE_TEST_SUITE_P(
    Extremes, GroupPrinter,
    ::testing::Values(group_case{0, ""}, group_case{-1, ""}, group_case{-5, ""},
                      group_case{-100000, ""},
                      group_case{std::numeric_limits<std::int64_t>::min(), ""},
                      group_case{2147483647, " 21474 lakh 83 hajar 6 shata 47"},
                      group_case{2147483648, " 21474 lakh 83 hajar 6 shata 48"},
                      group_case{922337203685, " 9223372 lakh 3 hajar 6 shata 85"},
                      group_case{std::numeric_limits<std::int64_t>::max(),
                                 " 92233720368547 lakh 75 hajar 8 shata 7"}),
    value_name);

// What `spell` writes for `value`, in room for the longest spelling.
template <typename Spell>
std::string spelt_by(Spell spell, std::int64_t value)
{
    char room[longest_spelling_room];
    return std::string(room, spell(value, room));
}

std::string written_by_print_value(std::int64_t value)
{
    return spelt_by(print_value, value);
}

std::string written_by_spell_value(std::int64_t value)
{
    return spelt_by(spell_value, value);
}

// The line that the spelling from digits writes for `value`, from 0 to below
// 10^15, with its line feed.
std::string line_spelt_from_digits(std::int64_t value)
{
    char room[longest_spelling_room];
    const decimal_value digits = decimal_of(static_cast<std::uint64_t>(value));
    return std::string(room, spell_decimal_line(digits, room));
}

// The digits the number reader gives, and that decimal_of makes: four bits
// a digit, in the order they are read, the last in the highest four bits.
TEST(DecimalValue, HoldsTheDigitsFourBitsEachTheLastHighest)
{
    EXPECT_EQ(decimal_of(0).digits, 0x0U);
    EXPECT_EQ(decimal_of(7).digits, 0x7000000000000000U);
    EXPECT_EQ(decimal_of(61734902).digits, 0x2094371600000000U);
    EXPECT_EQ(decimal_of(999'999'999'999'999).digits, 0x9999999999999990U);
    EXPECT_EQ(decimal_of(100'000'000'000'000).digits, 0x0000000000000010U);
}

// Both fast ways against the plain statement; from digits only where the
// value has fifteen digits at most, as the number reader gives them.
void expect_fast_ways_match(std::int64_t value)
{
    const std::string plain = written_by_print_value(value);
    ASSERT_EQ(written_by_spell_value(value), plain) << value;
    if (value >= 0 && value < 1'000'000'000'000'000) {
        ASSERT_EQ(line_spelt_from_digits(value), plain + "\n") << value;
    }
}

// The plain statement itself, on the lines the program is known for.
TEST(PlainSpelling, SplitsAtKutiOnceAndLeavesOutZeros)
{
    EXPECT_EQ(written_by_print_value(61734902), " 6 kuti 17 lakh 34 hajar 9 shata 2");
    EXPECT_EQ(written_by_print_value(10000000), " 1 kuti");
    EXPECT_EQ(written_by_print_value(1000000000000), " 1 lakh kuti");
    EXPECT_EQ(written_by_print_value(10000001), " 1 kuti 1");
    EXPECT_EQ(written_by_print_value(0), "");
    EXPECT_EQ(written_by_print_value(-10000000), "");
    EXPECT_EQ(written_by_print_value(std::numeric_limits<std::int64_t>::max()),
              " 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7");
}

// The fast ways must write what the plain statement writes: every fragment of
// every table, in the kuti count and in the rest, with and without a kuti
// word before it.
TEST(FastSpelling, EveryFragmentMatchesThePlainStatement)
{
    constexpr std::int64_t kuti = 10'000'000;
    constexpr std::int64_t lakh = 100'000;
    constexpr std::int64_t hajar = 1'000;
    std::vector<std::int64_t> below_kuti;  // every fragment of the rest
    for (std::int64_t count = 0; count < 100; ++count) {
        below_kuti.push_back(count * lakh);
        below_kuti.push_back(count * hajar);
        below_kuti.push_back(count * lakh + 99'999);
    }
    for (std::int64_t rest = 0; rest < 1000; ++rest)
        below_kuti.push_back(rest);
    std::vector<std::int64_t> counts = below_kuti;  // every fragment of the kuti count
    for (std::int64_t count = 0; count < 1000; ++count) {
        counts.push_back(count * lakh);
        counts.push_back(count * lakh + 99'999);
    }
    for (const std::int64_t count : counts) {
        for (const std::int64_t rest :
             {std::int64_t{0}, std::int64_t{1}, 9'999'999 - count % kuti}) {
            expect_fast_ways_match(count * kuti + rest);
        }
    }
    for (const std::int64_t rest : below_kuti) {
        for (const std::int64_t count :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{99'999'999}})
            expect_fast_ways_match(count * kuti + rest);
    }
}

// The counts come from fixed-point fractions whose rounding grows with the
// value and shows first where a count is about to carry: every value below a
// lakh, every one of the top lakh of the tables' range, and every value that
// ends in 999 in between, as kuti counts and, below one kuti, as rests.
TEST(FastSpelling, CountsAreExactUpToTheTopOfTheTables)
{
    constexpr std::int64_t kuti = 10'000'000;
    constexpr std::int64_t top = 100'000'000;  // of the tables' range
    const auto check = [](std::int64_t count) {
        const std::int64_t value = count * kuti + count % kuti;
        ASSERT_EQ(written_by_spell_value(value), written_by_print_value(value)) << value;
    };
    for (std::int64_t count = 0; count < 100'000; ++count)
        check(count);
    for (std::int64_t count = 999; count < top; count += 1000)
        check(count);
    for (std::int64_t count = top - 100'000; count < top; ++count)
        check(count);
}

// Each power of ten and its neighbours, from one digit to nineteen, where the
// fast way gives way to the plain one at 10^15, and both 64-bit extremes.
TEST(FastSpelling, PowersOfTenAndExtremesMatchThePlainStatement)
{
    std::vector<std::int64_t> values = {
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + 1,
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() - 1};
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t power = 1;
    for (int digits = 1; digits <= 19; ++digits) {
        // Nine and a half times the power, or the largest value where that
        // is beyond it (at 19 digits).
        const std::int64_t nine_and_a_half = 9 * power + std::min(power / 2, largest - 9 * power);
        for (const std::int64_t value :
             {power - 1, power, power + 1, 2 * power - 1, nine_and_a_half})
            values.insert(values.end(), {value, -value});
        if (digits < 19)
            power *= 10;
    }
    for (const std::int64_t value : values)
        expect_fast_ways_match(value);
}

std::string printf_label(unsigned long long counter)
{
    char text[32];
    std::snprintf(text, sizeof text, "%3llu.", counter);
    return text;
}

// Each line's label is its count right-aligned in three places, as printf's
// "%3llu." gives it, written with one fixed-size copy that still takes only
// its own room, across every widening of the label.
TEST(Label, PutNextCountsUpLikeRightAlignedDecimalInThreePlaces)
{
    line_label label;
    for (unsigned long long counter = 1; counter <= 1'000'000; ++counter) {
        ASSERT_EQ(written_by([&label](char* to) { return label.put_next(to); }),
                  printf_label(counter));
        ASSERT_EQ(label.text(), printf_label(counter));
    }
    // And at twenty digits.
    line_label far;
    far.advance_by(9'999'999'999'999'999'999U);
    EXPECT_EQ(written_by([&far](char* to) { return far.put_next(to); }), "10000000000000000000.");
    EXPECT_EQ(far.text(), "10000000000000000000.");
}

// `digits`, a decimal count as text, plus `n`.
std::string plus(std::string digits, std::uint64_t n)
{
    std::size_t at = digits.size();
    unsigned carry = 0;
    while (n != 0 || carry != 0) {
        if (at == 0) {
            digits.insert(digits.begin(), '0');
            ++at;
        }
        --at;
        const auto sum =
            static_cast<unsigned>(digits[at] - '0') + static_cast<unsigned>(n % 10) + carry;
        digits[at] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
        n /= 10;
    }
    return digits;
}

std::string label_text(const std::string& digits)
{
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits + ".";
}

// Across every power of ten the label can reach, up to 10^22: the last digit
// alone changes nine lines in ten, the rest carry, and the label widens.
TEST(Label, PutNextCarriesAcrossEveryPowerOfTen)
{
    line_label label;
    EXPECT_EQ(label.text(), "  0.");
    std::string count = "0";
    const auto advance_by = [&label, &count](std::uint64_t numbers) {
        label.advance_by(numbers);
        count = plus(count, numbers);
    };
    constexpr std::uint64_t big_step = 1'000'000'000'000'000'000U;  // 10^18
    advance_by(7);                                                  // three below ten
    for (int digits = 1; digits <= 22; ++digits) {
        // Three below 10^digits, to three beyond it.
        for (int line = 0; line < 6; ++line) {
            count = plus(count, 1);
            ASSERT_EQ(written_by([&label](char* to) { return label.put_next(to); }),
                      label_text(count))
                << "near 10^" << digits;
            ASSERT_EQ(label.text(), label_text(count));
        }
        // On to three below 10^(digits + 1): 9 x 10^digits - 6 further.
        if (digits < 19) {
            std::uint64_t gap = 9;
            for (int i = 0; i < digits; ++i)
                gap *= 10;
            advance_by(gap - 6);
        } else {
            std::uint64_t big_steps = 9;  // 9 x 10^(digits - 18) - 1 of 10^18
            for (int i = 18; i < digits; ++i)
                big_steps *= 10;
            for (std::uint64_t i = 1; i < big_steps; ++i)
                advance_by(big_step);
            advance_by(big_step - 6);
        }
    }
}

}  // namespace
}  // namespace kuti
