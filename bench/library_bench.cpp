// The library's rate: values spelt per second by kuti::spell_to, beside the
// same spelling written plainly with one snprintf per fragment into a buffer,
// and by the library's two other writers into the caller's memory, spell_to
// into a range and kuti_spell. The numbers of the input file are parsed into
// memory first, so that only the spelling is timed. Checks that every form
// spells every value alike, then times each over all the values, `runs` times
// in turn, and prints the median run and the fastest: on a shared machine the
// fastest is the one least slowed by others.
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

#include <kuti/kuti.h>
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

// One form's timed runs, and its line of figures.
struct form {
    const char* name;
    std::vector<double> seconds;

    double rate(std::size_t values) const { return static_cast<double>(values) / median(seconds); }

    void print(std::size_t values) const
    {
        const double fastest =
            static_cast<double>(values) / *std::min_element(seconds.begin(), seconds.end());
        std::printf("%-22s %8.1f M values/s  %6.1f ns/value  (fastest run %.1f M values/s)\n", name,
                    rate(values) / 1e6, 1e9 / rate(values), fastest / 1e6);
    }
};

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
    std::array<char, kuti::max_spelling_size + 1> c_buffer;  // with its NUL
    std::array<char, kuti::max_spelling_size + 2> plain_buffer;
    const auto library = [&library_buffer](std::int64_t value) {
        return kuti::spell_to(value, library_buffer);
    };
    const auto range = [&library_buffer](std::int64_t value) {
        char* const first = library_buffer.data();
        const std::to_chars_result end =
            kuti::spell_to(first, first + library_buffer.size(), value);
        return std::string_view(first, static_cast<std::size_t>(end.ptr - first));
    };
    const auto c = [&c_buffer](std::int64_t value) {
        return std::string_view(c_buffer.data(),
                                kuti_spell(value, c_buffer.data(), c_buffer.size()));
    };
    const auto plain = [&plain_buffer](std::int64_t value) {
        return plain_spell(value, plain_buffer);
    };

    for (const std::int64_t value : values) {
        const std::string_view expected = plain(value);
        if (library(value) != expected || range(value) != expected || c(value) != expected) {
            std::fprintf(stderr, "kuti_library_bench: the forms differ for %lld\n",
                         static_cast<long long>(value));
            return 1;
        }
    }

    form library_form{"kuti::spell_to", {}};
    form range_form{"spell_to into a range", {}};
    form c_form{"kuti_spell", {}};
    form plain_form{"snprintf per fragment", {}};
    for (int run = 0; run < runs; ++run) {
        const auto [library_time, library_total] = time_all(values, library);
        const auto [range_time, range_total] = time_all(values, range);
        const auto [c_time, c_total] = time_all(values, c);
        const auto [plain_time, plain_total] = time_all(values, plain);
        if (library_total != plain_total || range_total != plain_total || c_total != plain_total) {
            std::fprintf(stderr, "kuti_library_bench: the forms' texts differ in length\n");
            return 1;
        }
        library_form.seconds.push_back(library_time);
        range_form.seconds.push_back(range_time);
        c_form.seconds.push_back(c_time);
        plain_form.seconds.push_back(plain_time);
    }
    std::printf("values: %zu, spelt alike by every form; %d runs each\n", values.size(), runs);
    for (const form* const each : {&library_form, &range_form, &c_form, &plain_form})
        each->print(values.size());
    std::printf("speed-up of spell_to: %.1fx\n",
                library_form.rate(values.size()) / plain_form.rate(values.size()));
    return 0;
}
