// The library's rule for showing outside bytes in messages (quote.h): a
// table of the edges of printable ASCII, and every byte read back.
#include <cstddef>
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

}  // namespace
