// The library's rate: values spelt per second by kuti::spell_to, beside the
// same spelling written plainly with one snprintf per piece into a buffer.
// The numbers of the input file are parsed into memory first, so that only
// the spelling is timed. Checks that both spell every value alike, then times
// each over all the values, `runs` times, and prints the medians.
//
//     kuti_library_bench INPUT [RUNS]
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <kuti/kuti.hpp>

namespace {

std::vector<std::int64_t> read_numbers(const char* path)
{
    std::string text;
    if (std::FILE* const file = std::fopen(path, "rb")) {
        std::array<char, 1 << 16> block;
        std::size_t got = 0;
        while ((got = std::fread(block.data(), 1, block.size(), file)) != 0)
            text.append(block.data(), got);
        std::fclose(file);
    } else {
        std::perror(path);
        std::exit(1);
    }
    std::vector<std::int64_t> values;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at != end) {
        if (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r') {
            ++at;
            continue;
        }
        std::int64_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc()) {
            std::fprintf(stderr, "kuti_library_bench: %s: not a 64-bit number at byte %td\n", path,
                         at - text.data());
            std::exit(1);
        }
        values.push_back(value);
        at = next;
    }
    return values;
}

// The plain form: each piece with its own snprintf, " 17 lakh", after the
// last; the text proper starts after the first space.
constexpr std::array<long long, 4> divisors = {10000000, 100000, 1000, 100};
constexpr std::array<const char*, 4> words = {"kuti", "lakh", "hajar", "shata"};

int plain_lower_units(long long value, char* to, int at, int room)
{
    for (std::size_t row = 1; row < 4; ++row) {
        if (value >= divisors[row]) {
            at += std::snprintf(to + at, static_cast<std::size_t>(room - at), " %lld %s",
                                value / divisors[row], words[row]);
            value %= divisors[row];
        }
    }
    if (value > 0)
        at += std::snprintf(to + at, static_cast<std::size_t>(room - at), " %lld", value);
    return at;
}

std::string_view plain_spell(std::int64_t value,
                             std::array<char, kuti::max_spelling_size + 2>& buffer)
{
    constexpr int room = static_cast<int>(kuti::max_spelling_size + 2);
    int at = 0;
    if (value >= divisors[0]) {
        at = plain_lower_units(value / divisors[0], buffer.data(), at, room);
        at +=
            std::snprintf(buffer.data() + at, static_cast<std::size_t>(room - at), " %s", words[0]);
    }
    at = plain_lower_units(value > 0 ? value % divisors[0] : 0, buffer.data(), at, room);
    if (at == 0)
        return {};
    return {buffer.data() + 1, static_cast<std::size_t>(at - 1)};
}

// Spells every value with `spell`, and returns the seconds it took and the
// total length of the texts, which both forms must agree on (and which keeps
// the compiler from leaving the work out).
template <typename Spell>
std::pair<double, std::size_t> time_all(const std::vector<std::int64_t>& values, Spell spell)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (const std::int64_t value : values)
        total += spell(value).size();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), total};
}

double median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    return seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kuti_library_bench INPUT [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<std::int64_t> values = read_numbers(argv[1]);

    std::array<char, kuti::max_spelling_size> library_buffer;
    std::array<char, kuti::max_spelling_size + 2> plain_buffer;
    const auto library = [&library_buffer](std::int64_t value) {
        return kuti::spell_to(value, library_buffer);
    };
    const auto plain = [&plain_buffer](std::int64_t value) {
        return plain_spell(value, plain_buffer);
    };

    for (const std::int64_t value : values) {
        if (library(value) != plain(value)) {
            std::fprintf(stderr, "kuti_library_bench: the forms differ for %lld\n",
                         static_cast<long long>(value));
            return 1;
        }
    }

    std::vector<double> library_seconds;
    std::vector<double> plain_seconds;
    for (int run = 0; run < runs; ++run) {
        const auto [library_time, library_total] = time_all(values, library);
        const auto [plain_time, plain_total] = time_all(values, plain);
        if (library_total != plain_total) {
            std::fprintf(stderr, "kuti_library_bench: the forms' texts differ in length\n");
            return 1;
        }
        library_seconds.push_back(library_time);
        plain_seconds.push_back(plain_time);
    }
    const double count = static_cast<double>(values.size());
    const double library_rate = count / median(library_seconds);
    const double plain_rate = count / median(plain_seconds);
    std::printf("values: %zu, spelt alike by both forms; %d runs each\n", values.size(), runs);
    std::printf("kuti::spell_to          %8.1f M values/s  %6.1f ns/value\n", library_rate / 1e6,
                1e9 / library_rate);
    std::printf("snprintf per piece      %8.1f M values/s  %6.1f ns/value\n", plain_rate / 1e6,
                1e9 / plain_rate);
    std::printf("speed-up of spell_to: %.1fx\n", library_rate / plain_rate);
    return 0;
}
