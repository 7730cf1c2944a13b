// The calls for pieces of a larger input, against one pass over the whole:
// the input file, held in memory, cut into pieces of PIECE_BYTES (16 MiB by
// default) at those byte offsets, wherever they fall; every piece surveyed,
// the surveys joined, every piece spelt into a sink that counts the bytes;
// beside kuti::spell_stream over the whole text on one thread. Checks on the
// first run that both write the same bytes, and times each `runs` times in turn
// and prints the median run and the fastest, in nanoseconds a number: the
// survey and the spelling of the pieces apart, as a cluster runs them in
// tasks of their own, and the two together, which is the work one worker
// does for its pieces.
//
//     kuti_pieces_bench INPUT [RUNS [PIECE_BYTES]]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kuti/kuti.hpp>

namespace {

std::string read_file(const char* path)
{
    std::string text;
    std::FILE* const file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    std::array<char, 1 << 16> block;
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) != 0)
        text.append(block.data(), got);
    std::fclose(file);
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kuti_pieces_bench INPUT [RUNS [PIECE_BYTES]]\n");
        return 2;
    }
    const std::string text = read_file(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::size_t piece_bytes =
        argc > 3 ? std::max<std::size_t>(
                       1, static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)))
                 : 16 << 20;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size(); at += piece_bytes)
        pieces.push_back(std::string_view(text).substr(at, piece_bytes));

    // Each run's sink counts the bytes; the first run's keeps them, to compare.
    std::vector<double> whole_times, survey_times, spell_times;
    std::string whole_out, pieces_out;
    std::uint64_t whole_bytes = 0, pieces_bytes = 0, lines = 0;
    for (int run = 0; run < runs; ++run) {
        const auto sink = [run](std::string& kept, std::uint64_t& bytes) {
            return [run, &kept, &bytes](std::span<const char> out) {
                bytes += out.size();
                if (run == 0)
                    kept.append(out.data(), out.size());
                return 0;
            };
        };
        whole_bytes = 0;
        std::string_view unread = text;
        auto start = std::chrono::steady_clock::now();
        kuti::spell_stream(
            [&unread](std::span<char> buffer) {
                const std::size_t count = unread.copy(buffer.data(), buffer.size());
                unread.remove_prefix(count);
                return kuti::io_result{count, 0};
            },
            sink(whole_out, whole_bytes));
        whole_times.push_back(seconds_since(start));

        start = std::chrono::steady_clock::now();
        std::vector<kuti::piece_survey> surveys;
        for (const std::string_view piece : pieces)
            surveys.push_back(kuti::survey_piece(piece));
        std::vector<kuti::piece_boundary> before{kuti::piece_boundary{}};
        for (std::size_t i = 0; i < pieces.size(); ++i)
            before.push_back(kuti::after_piece(before[i], surveys[i], i + 1 == pieces.size()));
        survey_times.push_back(seconds_since(start));

        pieces_bytes = 0;
        start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < pieces.size(); ++i)
            kuti::spell_piece(pieces[i], before[i], i + 1 == pieces.size(),
                              sink(pieces_out, pieces_bytes));
        spell_times.push_back(seconds_since(start));
        lines = before.back().lines;
    }
    if (whole_out != pieces_out || whole_bytes != pieces_bytes) {
        std::fprintf(stderr, "kuti_pieces_bench: the pieces wrote other bytes than the whole\n");
        return 1;
    }
    std::printf(
        "%llu numbers, %zu bytes in %zu pieces of %zu bytes; the same %llu bytes out; %d runs\n",
        static_cast<unsigned long long>(lines), text.size(), pieces.size(), piece_bytes,
        static_cast<unsigned long long>(whole_bytes), runs);
    const auto print = [lines](const char* name, std::vector<double> times) {
        std::sort(times.begin(), times.end());
        std::printf("%-30s median %7.3f s  %6.1f ns/number  (fastest %.3f s)\n", name,
                    times[times.size() / 2],
                    times[times.size() / 2] * 1e9 / static_cast<double>(lines), times.front());
    };
    print("spell_stream, the whole", whole_times);
    print("survey_piece + after_piece", survey_times);
    print("spell_piece", spell_times);
    std::vector<double> both(survey_times.size());
    for (std::size_t i = 0; i < both.size(); ++i)
        both[i] = survey_times[i] + spell_times[i];
    print("the pieces' two passes", both);
    return 0;
}
