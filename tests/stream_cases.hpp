// The stream's cases of tests/stream_cases.json, which every way in to kuti
// runs: the input as bursts with pauses between them, the lines that must be
// out before each pause, a source that stays open, and failed reads and
// writes. Read at run time from KUTI_STREAM_CASES, the table's path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef KUTI_STREAM_CASES
#error "KUTI_STREAM_CASES is the path of tests/stream_cases.json, set by tests/CMakeLists.txt"
#endif

namespace kuti::testing {

struct stream_case {
    enum class ending { finished, read_error, write_error };

    std::string name;
    std::vector<std::string> bursts;  // as bytes
    // Lines due before the pause after burst i; 0 where none is named.
    std::vector<std::size_t> out_before_pause;
    bool stays_open = false;
    ending end = ending::finished;
    // For a finished run: whether a token that is not a number ended it
    // ("stopped_at"), at which offset, and its first bytes.
    bool stopped = false;
    std::uint64_t stop_offset = 0;
    std::string stop_token;
    std::size_t line_count = 0;
    std::vector<std::string> lines;  // all of them, or only the last where
                                     // the table names line_count and last_line

    // The lines due before the source goes on after burst `burst`.
    std::size_t due_after(std::size_t burst) const
    {
        return burst < out_before_pause.size() ? out_before_pause[burst] : 0;
    }

    // Empty when `output` is the case's output; otherwise what differs.
    std::string mismatch(const std::string& output) const
    {
        const std::size_t got =
            static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
        if (got != line_count || (!output.empty() && output.back() != '\n'))
            return "lines: " + std::to_string(got) + " instead of " + std::to_string(line_count);
        std::string expected;
        for (const std::string& line : lines)
            expected += line + "\n";
        const std::string tail =
            output.substr(output.size() - std::min(output.size(), expected.size()));
        if (tail != expected)
            return "the output ends in\n" + tail + "instead of\n" + expected;
        return {};
    }
};

// A text of the table as bytes: each character, below 256, is one byte.
inline std::string bytes_of(const std::string& utf8)
{
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            ++at;
        } else if ((lead & 0xE0) == 0xC0 && lead <= 0xC3 && at + 1 < utf8.size()) {
            bytes += static_cast<char>(((lead & 0x03) << 6) |
                                       (static_cast<unsigned char>(utf8[at + 1]) & 0x3F));
            at += 2;
        } else {
            throw std::runtime_error("a character beyond a byte in the stream cases");
        }
    }
    return bytes;
}

inline std::vector<stream_case> load_stream_cases()
{
    std::ifstream file(KUTI_STREAM_CASES);
    if (!file)
        throw std::runtime_error("cannot open " KUTI_STREAM_CASES);
    const nlohmann::json table = nlohmann::json::parse(file);
    std::vector<stream_case> cases;
    for (const nlohmann::json& entry : table.at("cases")) {
        stream_case c;
        c.name = entry.at("name").get<std::string>();
        for (const nlohmann::json& burst : entry.at("bursts")) {
            if (burst.is_string()) {
                c.bursts.push_back(bytes_of(burst.get<std::string>()));
                continue;
            }
            const std::string repeated = bytes_of(burst.at("repeat").get<std::string>());
            std::string whole;
            for (std::size_t n = burst.at("times").get<std::size_t>(); n > 0; --n)
                whole += repeated;
            c.bursts.push_back(whole);
        }
        c.out_before_pause = entry.value("out_before_pause", std::vector<std::size_t>{});
        // Not entry.value("stays_open", false): GCC 12 under ThreadSanitizer
        // warns of a null dereference inside it that cannot happen.
        const auto stays_open = entry.find("stays_open");
        c.stays_open = stays_open != entry.end() && stays_open->get<bool>();
        const std::string end = entry.at("end").get<std::string>();
        c.end = end == "read_error"    ? stream_case::ending::read_error
                : end == "write_error" ? stream_case::ending::write_error
                                       : stream_case::ending::finished;
        if (c.end == stream_case::ending::finished) {
            const nlohmann::json& stop = entry.at("stopped_at");
            c.stopped = !stop.is_null();
            if (c.stopped) {
                c.stop_offset = stop.at("offset").get<std::uint64_t>();
                c.stop_token = bytes_of(stop.at("token").get<std::string>());
            }
        }
        if (entry.contains("lines")) {
            c.lines = entry.at("lines").get<std::vector<std::string>>();
            c.line_count = c.lines.size();
        } else {
            c.line_count = entry.at("line_count").get<std::size_t>();
            c.lines = {entry.at("last_line").get<std::string>()};
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// A case as GoogleTest shows it, in the list of tests and CTest's names: by
// its name, not its bytes, which would show the addresses of its strings.
inline void PrintTo(const stream_case& c, std::ostream* os)
{
    *os << c.name;
}

// The case's name as a test name: letters and digits, the rest as '_'.
inline std::string test_name_of(const stream_case& c)
{
    std::string name = c.name;
    for (char& ch : name) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            ch = '_';
    }
    return name;
}

}  // namespace kuti::testing
