// The unit table, the group printer and the line label.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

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

class GroupPrinter : public ::testing::TestWithParam<group_case> {};

TEST_P(GroupPrinter, SpellsLakhHajarShataAndRemainder)
{
    const auto [value, spelt] = GetParam();
    EXPECT_EQ(written_by([value](char* to) { return print_lower_units(value, to); }), spelt)
        << "value " << value;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GroupPrinter,
    ::testing::Values(group_case{38215, " 38 hajar 2 shata 15"},
                      group_case{1734902, " 17 lakh 34 hajar 9 shata 2"},
                      group_case{7, " 7"},
                      group_case{12345678, " 123 lakh 45 hajar 6 shata 78"},
                      group_case{100100, " 1 lakh 1 shata"},
                      group_case{100001, " 1 lakh 1"},
                      group_case{101010, " 1 lakh 1 hajar 10"}));

// Each unit boundary and the powers of ten either side of it: a count is
// written only when the value reaches the divisor, zero counts never.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, GroupPrinter,
    ::testing::Values(group_case{1, " 1"}, group_case{9, " 9"}, group_case{10, " 10"},
                      group_case{99, " 99"}, group_case{100, " 1 shata"},
                      group_case{101, " 1 shata 1"}, group_case{999, " 9 shata 99"},
                      group_case{1000, " 1 hajar"}, group_case{1001, " 1 hajar 1"},
                      group_case{9999, " 9 hajar 9 shata 99"}, group_case{10000, " 10 hajar"},
                      group_case{99999, " 99 hajar 9 shata 99"}, group_case{100000, " 1 lakh"},
                      group_case{999999, " 9 lakh 99 hajar 9 shata 99"},
                      group_case{1000000, " 10 lakh"},
                      group_case{9999999, " 99 lakh 99 hajar 9 shata 99"},
                      group_case{10000000, " 100 lakh"},
                      group_case{99999999, " 999 lakh 99 hajar 9 shata 99"},
                      group_case{100000000, " 1000 lakh"}));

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
                                 " 92233720368547 lakh 75 hajar 8 shata 7"}));

std::string printf_label(unsigned long long counter)
{
    char text[32];
    std::snprintf(text, sizeof text, "%3llu.", counter);
    return text;
}

TEST(Label, CountsUpLikeRightAlignedDecimalInThreePlaces)
{
    line_label label;
    for (unsigned long long counter = 1; counter <= 1'000'000; ++counter) {
        label.advance();
        ASSERT_EQ(label.text(), printf_label(counter));
        // Written as one fixed-size copy, it still takes only its own room.
        ASSERT_EQ(written_by([&label](char* to) { return put(to, label); }),
                  printf_label(counter));
    }
}

// Moving on and writing at once gives the bytes of the two apart, and leaves
// the label where advance() would, across every widening of the label.
TEST(Label, PutNextIsAdvanceThenPut)
{
    line_label label;
    for (unsigned long long counter = 1; counter <= 1'000'000; ++counter) {
        ASSERT_EQ(written_by([&label](char* to) { return label.put_next(to); }),
                  printf_label(counter));
        ASSERT_EQ(label.text(), printf_label(counter));
    }
    // And at twenty digits.
    line_label far;
    far.advance_by(9'999'999'999'999'999'998U);
    far.advance();
    EXPECT_EQ(written_by([&far](char* to) { return far.put_next(to); }), "10000000000000000000.");
    EXPECT_EQ(far.text(), "10000000000000000000.");
}

}  // namespace
}  // namespace kuti
