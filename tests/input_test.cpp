// The number reader against a plain one that takes a byte at a time: numbers
// of every length from 1 to 40 digits, with and without signs and white space
// before them, ended by every kind of byte, and at every distance from the
// end of the text, where the reader changes from sixteen bytes at once to one
// at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "input.hpp"

namespace kuti {
namespace {

struct reading {
    input_buffer::found found;
    std::int64_t value;  // when a number was found
    std::size_t unread;  // bytes left after it

    bool operator==(const reading&) const = default;
};

void PrintTo(const reading& r, std::ostream* os)
{
    *os << "{found " << static_cast<int>(r.found) << ", value " << r.value << ", unread "
        << r.unread << "}";
}

bool plain_space(char c)
{
    return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
}

bool plain_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Every reading of `text` until one finds no number, a byte at a time; the
// digits beyond 64 bits wrap.
std::vector<reading> read_plainly(std::string_view text)
{
    std::vector<reading> readings;
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && plain_space(text[at]))
            ++at;
        if (at == text.size()) {
            readings.push_back({input_buffer::found::end_of_input, 0, 0});
            return readings;
        }
        const bool negative = text[at] == '-';
        if (text[at] == '-' || text[at] == '+')
            ++at;
        if (at == text.size() || !plain_digit(text[at])) {
            readings.push_back({input_buffer::found::not_a_number, 0, text.size() - at});
            return readings;
        }
        std::uint64_t magnitude = 0;
        while (at < text.size() && plain_digit(text[at]))
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[at++] - '0');
        const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
        readings.push_back({input_buffer::found::number, value, text.size() - at});
    }
}

std::vector<reading> read_by_input_buffer(std::string_view text)
{
    std::vector<reading> readings;
    input_buffer in(std::span<const char>(text.data(), text.size()));
    for (;;) {
        std::int64_t value = 0;
        const input_buffer::found found = in.next_number(value);
        readings.push_back(
            {found, found == input_buffer::found::number ? value : 0, in.unread().size()});
        if (found != input_buffer::found::number)
            return readings;
    }
}

// The digits of a number of `length` digits, in three shapes: all nines, a
// one and zeros, and the digits 1 to 9 and 0 over and over.
std::vector<std::string> numbers_of_length(std::size_t length)
{
    std::string counting;
    for (std::size_t i = 0; i < length; ++i)
        counting += static_cast<char>('0' + (i + 1) % 10);
    std::string power_of_ten(length, '0');
    power_of_ten[0] = '1';
    return {std::string(length, '9'), power_of_ten, counting};
}

TEST(NumberReader, ReadsEveryLengthAsThePlainReaderDoes)
{
    const std::vector<std::string> befores = {"", " ", "\n\t\r ", "+", "-", " -", "   +"};
    const std::vector<std::string> endings = {
        "", " ", "\n", "x", "-", "+7", ".", std::string(1, '\0'), "\xFF"};
    for (std::size_t length = 1; length <= 40; ++length) {
        for (const std::string& digits : numbers_of_length(length)) {
            for (const std::string& before : befores) {
                for (const std::string& ending : endings) {
                    for (std::size_t after = 0; after <= 20; ++after) {
                        const std::string text = before + digits + ending + std::string(after, ' ');
                        ASSERT_EQ(read_by_input_buffer(text), read_plainly(text))
                            << "\"" << text << "\"";
                    }
                }
            }
        }
    }
}

// Many numbers in a row, each at a different distance from the end; and white
// space runs long enough to reach the end from the middle of the text.
TEST(NumberReader, ReadsNumbersInARowAndLongWhiteSpace)
{
    std::string row;
    for (std::size_t length = 1; length <= 25; ++length)
        row += numbers_of_length(length)[2] + (length % 3 == 0 ? "\n" : " ") + "-" +
               numbers_of_length(length)[0] + " ";
    for (std::size_t cut = 0; cut <= row.size(); ++cut) {
        const std::string text = row.substr(0, cut);
        ASSERT_EQ(read_by_input_buffer(text), read_plainly(text)) << "\"" << text << "\"";
    }
    for (std::size_t spaces = 0; spaces <= 40; ++spaces) {
        const std::string text =
            "12" + std::string(spaces, ' ') + "34" + std::string(spaces, '\t') + "+5 x";
        ASSERT_EQ(read_by_input_buffer(text), read_plainly(text)) << spaces << " spaces";
    }
}

// The usual numbers, one to sixteen bytes of white space, a sign or none
// and one to fifteen digits, go to the speller as digits, loaded from
// before the number's end: whatever stands before the number (digits of the
// one before it, a sign, white space, any byte) must be masked off, and
// whatever follows left alone. With a minus sign they are read too, as
// zero, whose spelling theirs is.
TEST(UsualNumberReader, ReadsTheDigitsOfEveryLengthWhateverStandsAround)
{
    constexpr std::size_t room = detail::usual_number_room_before;
    const std::vector<std::string> befores = {std::string(room, '9'),    std::string(room, '0'),
                                              std::string(room, ' '),    "12345678901234-",
                                              std::string(room, '\xFF'), std::string(room, '\xF7')};
    // The bytes next to the digits, and those 128 above them, must end a
    // number too.
    const std::vector<std::string> endings = {
        " ",    "\n",   "x",    "-",    "/",   ":", std::string(1, '\0'),
        "\xFF", "\xB0", "\xB9", "\xAF", "\xBA"};
    for (std::size_t length = 1; length <= 15; ++length) {
        for (const std::string& digits : numbers_of_length(length)) {
            for (const std::string_view sign : {"", "-", "+"}) {
                const decimal_value expected =
                    sign != "-" ? decimal_of(std::stoull(digits)) : decimal_value{};
                for (const std::string& before : befores) {
                    for (const std::string_view separator :
                         {" ", "\n", "\t", "\r\n", "  ", "\v\f \t\r\n", "                "}) {
                        for (const std::string& ending : endings) {
                            const std::string text = before + std::string(separator) +
                                                     std::string(sign) + digits + ending +
                                                     std::string(detail::usual_number_room, '7');
                            const char* const at = text.data() + before.size();
                            decimal_value read{~std::uint64_t{0}};
                            ASSERT_EQ(detail::read_usual_number(at, read),
                                      at + separator.size() + sign.size() + length)
                                << "\"" << text << "\"";
                            ASSERT_EQ(read.digits, expected.digits) << "\"" << text << "\"";
                        }
                    }
                }
            }
        }
    }
}

// Everything else is left to the general way, untouched.
TEST(UsualNumberReader, LeavesEverythingElseToTheGeneralWay)
{
    const std::string room(detail::usual_number_room, ' ');
    const std::string before(detail::usual_number_room_before, '1');
    for (const std::string& unusual :
         {std::string("5"), std::string("+5"), std::string(17, ' ') + "5", std::string(" +-5"),
          std::string(" -+5"), std::string(" ++5"), std::string(" --5"), std::string(" -x"),
          std::string(" - 5"), std::string("\r\n- 5"), std::string(" x"), std::string("\r\nx"),
          std::string(" "), std::string("\r\n"), std::string(" 1234567890123456"),
          std::string("\r\n1234567890123456"), std::string(" -1234567890123456"),
          std::string("\r\n-1234567890123456"), std::string(" 99999999999999999999")}) {
        const std::string text = before + unusual + room;
        decimal_value read{};
        EXPECT_EQ(detail::read_usual_number(text.data() + before.size(), read), nullptr)
            << "\"" << unusual << "\"";
    }
}

}  // namespace
}  // namespace kuti
