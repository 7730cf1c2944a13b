// A deliberately plain model of kuti: the reading rules applied one byte at a
// time, the units spelt by plain division, the words written out here rather
// than taken from the program's table. It is written to be obviously right,
// not fast, and shares no code with the program, so the tests and the fuzz
// target can compare the two byte for byte.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kuti::model {

inline bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// " <count> <word>" for lakh, hajar and shata, then " <rest>" below one
// hundred; counts of zero are left out, so zero and negatives give nothing.
inline std::string spell_group(std::int64_t v)
{
    struct unit {
        std::int64_t divisor;
        const char* word;
    };
    const unit units[] = {{100000, "lakh"}, {1000, "hajar"}, {100, "shata"}};
    std::string text;
    for (const unit& u : units) {
        if (v >= u.divisor) {
            text += ' ';
            text += std::to_string(v / u.divisor);
            text += ' ';
            text += u.word;
            v %= u.divisor;
        }
    }
    if (v > 0) {
        text += ' ';
        text += std::to_string(v);
    }
    return text;
}

// The whole line for the `counter`-th number, `value`.
inline std::string spell_line(std::uint64_t counter, std::int64_t value)
{
    char label[32];
    std::snprintf(label, sizeof label, "%3" PRIu64 ".", counter);
    std::string line = label;
    if (value >= 10000000)
        line += spell_group(value / 10000000) + " kuti";
    line += spell_group(value % 10000000);
    line += "\n";
    return line;
}

// Everything kuti writes for `input`, and whether it read on to the end of
// the input: false when it stopped at a token that is no number before the
// end. A failed read at the end of the input is reported only if it was.
// Where it stopped at such a token: its offset, and its first bytes, up to
// the white space after it, the end of the input or the 40th byte.
struct run_result {
    std::string output;
    bool read_to_the_end;
    bool stopped_at_token = false;
    std::size_t token_offset = 0;
    std::string_view token;
};

inline run_result run(std::string_view input)
{
    run_result result{{}, false, false, 0, {}};
    std::uint64_t counter = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < input.size() && is_white_space(input[at]))
            ++at;
        const std::size_t start = at;
        bool negative = false;
        if (at < input.size() && (input[at] == '+' || input[at] == '-')) {
            negative = input[at] == '-';
            ++at;
        }
        if (at == input.size() || !is_digit(input[at])) {
            result.read_to_the_end = at == input.size();
            if (start != input.size()) {
                std::size_t end = start;
                while (end < input.size() && end - start < 40 && !is_white_space(input[end]))
                    ++end;
                result.stopped_at_token = true;
                result.token_offset = start;
                result.token = input.substr(start, end - start);
            }
            return result;  // no number here: the run ends
        }
        std::uint64_t magnitude = 0;  // wraps modulo 2^64
        while (at < input.size() && is_digit(input[at])) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(input[at] - '0');
            ++at;
        }
        const std::uint64_t bits = negative ? 0 - magnitude : magnitude;
        result.output += spell_line(++counter, static_cast<std::int64_t>(bits));
    }
}

// Everything kuti writes for `input`, read to its end.
inline std::string spell(std::string_view input)
{
    return run(input).output;
}

}  // namespace kuti::model
