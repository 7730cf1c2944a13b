// The program's examples, run as a process by the process tests of every
// platform: an input and the lines kuti prints for it, each ending in "\n".
// On Windows, whose console lines end in "\r\n", the same table is read
// through with_crlf_line_ends().
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kuti::testing {

struct program_case {
    const char* name;
    std::string input;
    std::string out;
};

inline void PrintTo(const program_case& c, std::ostream* os)
{
    *os << c.name;
}

inline std::string name_of(const ::testing::TestParamInfo<program_case>& param)
{
    return param.param.name;
}

// Inputs that end at their end or at a token that is no number.
inline std::vector<program_case> program_examples()
{
    return {
        {"two_numbers", "38215 61734902\n",
         "  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n"},
        {"empty", "", ""},
        {"white_space_only", " \n\t\r\n", ""},
        {"stops_at_letters", "12abc 5", "  1. 12\n"},
        {"sign_alone", "-", ""},
        {"labels_and_kuti_counts", "0 -5 +25 007 10000000 1000000000000 5-3",
         "  1.\n  2.\n  3. 25\n  4. 7\n  5. 1 kuti\n  6. 1 lakh kuti\n  7. 5\n  8.\n"},
        {"largest", "9223372036854775807",
         "  1. 9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7\n"},
        {"wraps_beyond_64_bits", "9223372036854775808 18446744073709551617", "  1.\n  2. 1\n"},
    };
}

// The cases with each line of their output ending in "\r\n", as a Windows
// console program's text mode writes it; the inputs as they were.
inline std::vector<program_case> with_crlf_line_ends(std::vector<program_case> cases)
{
    for (program_case& c : cases) {
        std::string out;
        for (const char ch : c.out) {
            if (ch == '\n')
                out += '\r';
            out += ch;
        }
        c.out = out;
    }
    return cases;
}

}  // namespace kuti::testing
