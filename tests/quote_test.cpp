// The library's rule for showing outside bytes in messages (quote.h): a
// table of the edges of printable ASCII, and every byte read back; and the
// words for a token that is not a number, at the edges of offset and token.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "quote.h"

namespace {

TEST(Quote, ShowsPrintableAsciiAndEveryOtherByteAsHex)
{
    struct shown_case {
        std::string bytes;
        std::string shown;
    };
    const shown_case cases[] = {
        {"", ""},
        {"12 abc", "12 abc"},
        {" ~", " ~"},                                  // the first and last printable
        {std::string("\0", 1), "\\x00"},               // NUL, which ends a C string
        {"\x1F\x7F", "\\x1F\\x7F"},                    // just outside, below and above
        {"\x80\xFF", "\\x80\\xFF"},                    // the bytes beyond ASCII
        {"\"\\", "\\x22\\x5C"},                        // the quote and the backslash
        {"'`$", "'`$"},                                // other punctuation as it is
        {"\x1B[2J\r\n\t", "\\x1B[2J\\x0D\\x0A\\x09"},  // a control sequence, white space
        {"\xE0\xA7\xAC", "\\xE0\\xA7\\xAC"},           // UTF-8
        {std::string("1\0"
                     "2",
                     3),
         "1\\x002"},  // NUL inside
    };
    for (const shown_case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(kuti::quoted(c.bytes), c.shown);
        char buffer[64];
        const std::size_t size = kuti_quote_bytes(c.bytes.data(), c.bytes.size(), buffer);
        EXPECT_LE(size, KUTI_QUOTED_BYTE_SIZE * c.bytes.size());
        EXPECT_EQ(std::string_view(buffer, size), c.shown);
    }
}

// The bytes back from what they show: \xNN is a byte, anything else itself.
std::string read_back(std::string_view shown)
{
    std::string bytes;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] == '\\' && shown.substr(at + 1, 1) == "x") {
            bytes +=
                static_cast<char>(std::stoi(std::string(shown.substr(at + 2, 2)), nullptr, 16));
            at += 3;
        } else {
            bytes += shown[at];
        }
    }
    return bytes;
}

// All 256 bytes: what is shown is printable ASCII without the quote, and
// reads back to the bytes, one after another and each on its own.
TEST(Quote, EveryByteReadsBack)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const std::string shown = kuti::quoted(all);
    for (const char c : shown) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '"') << static_cast<int>(c);
    }
    EXPECT_EQ(read_back(shown), all);
    for (const char byte : all) {
        const std::string one(1, byte);
        EXPECT_EQ(read_back(kuti::quoted(one)), one) << static_cast<int>(byte);
    }
}

// The words every door says of a token that is not a number, with the
// offset in decimal up to the largest, and a token of the most bytes a run
// keeps, each shown as \xNN: the text stays within the size the header
// gives, and not a byte past it is written.
TEST(Quote, NotANumberTextWithinItsSize)
{
    struct text_case {
        unsigned long long offset;
        std::string token;
        std::string text;
    };
    const std::string widest(40, '\xFF');
    std::string widest_shown;
    for (int i = 0; i < 40; ++i)
        widest_shown += "\\xFF";
    const text_case cases[] = {
        {0, "x", "not a number at byte offset 0: \"x\""},
        {2, "ab\x7F\"\\\xE0", "not a number at byte offset 2: \"ab\\x7F\\x22\\x5C\\xE0\""},
        {900000, "-", "not a number at byte offset 900000: \"-\""},
        {std::numeric_limits<std::uint64_t>::max(), widest,
         "not a number at byte offset 18446744073709551615: \"" + widest_shown + "\""},
        {10, "", "not a number at byte offset 10: \"\""},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kuti::not_a_number_text(c.offset, c.token), c.text);
        const std::size_t room = KUTI_NOT_A_NUMBER_TEXT_SIZE(c.token.size());
        std::vector<char> buffer(room + 16, '#');
        const std::size_t size =
            kuti_not_a_number_text(c.offset, c.token.data(), c.token.size(), buffer.data());
        EXPECT_LE(size, room);
        EXPECT_EQ(std::string_view(buffer.data(), size), c.text);
        EXPECT_EQ(std::string(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end()),
                  std::string(16, '#'));
    }
}

}  // namespace
