// The first pass over a chunk reads a large chunk as two halves at once; its
// numbers, their order and what ended the reading must be those of one
// reader taking the whole text number by number, wherever the text stops
// being numbers and however the halves are cut.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunks.hpp"

namespace kuti {
namespace {

struct passes {
    std::size_t count;
    input_buffer::found ending;
    bool read_to_end;
    std::string lines;

    bool operator==(const passes&) const = default;
};

void PrintTo(const passes& p, std::ostream* os)
{
    *os << "{count " << p.count << ", ending " << static_cast<int>(p.ending) << ", read to end "
        << p.read_to_end << ", " << p.lines.size() << " bytes of lines}";
}

// Both passes over `text` as one chunk.
passes by_the_passes(const std::string& text)
{
    chunk_job job(text.size());
    job.clear();
    std::memcpy(job.input.get(), text.data(), text.size());
    job.text_size = text.size();
    read_numbers(job);
    std::string lines;
    while (job.spelt < job.count) {
        spell_numbers(job);
        lines.append(job.output.get(), job.output_size);
    }
    return {job.count, job.ending, job.read_to_end, lines};
}

// The same, one number after another, spelt plainly.
passes one_by_one(const std::string& text)
{
    input_buffer in(std::span<const char>(text.data(), text.size()));
    line_label label;
    std::string lines;
    std::size_t count = 0;
    std::int64_t value = 0;
    input_buffer::found found = input_buffer::found::number;
    while ((found = in.next_number(value)) == input_buffer::found::number) {
        char line[output_buffer::longest_line];
        char* end = label.put_next(line);
        end = put(print_value(value, end), '\n');
        lines.append(line, end);
        ++count;
    }
    return {count, found, in.unread().empty(), lines};
}

// Ten thousand numbers of every length and both signs, one byte of white
// space apart, and `tail` after them.
std::string numbers_then(const std::string& tail)
{
    std::string text;
    std::uint64_t value = 7;
    for (std::size_t i = 0; i < 10000; ++i) {
        value = value * 6364136223846793005 + 1442695040888963407;
        const std::string digits = std::to_string(value).substr(0, 1 + i % 19);
        text += (i % 20 == 0 ? "-" : "") + digits + (i % 7 == 0 ? "\n" : " ");
    }
    return text + tail;
}

TEST(ChunkPasses, ReadTwoHalvesAsOneReaderReadsTheWhole)
{
    const std::string numbers = numbers_then("");
    const std::size_t middle = numbers.size() / 2;
    std::vector<std::string> texts = {
        numbers,
        numbers_then("x 1 2 3"),                                    // no number near the end
        numbers_then("5"),                                          // a number at the last byte
        numbers.substr(0, middle) + "x " + numbers.substr(middle),  // none in the first half
        numbers.substr(0, middle - 3) + "+" + numbers.substr(middle - 3),
        numbers.substr(0, middle) + std::string(40, '9') + numbers.substr(middle),
        numbers.substr(0, middle) + std::string(100, ' ') + numbers.substr(middle),
        std::string(5000, '1') + " 2 3",  // one token across the middle
        std::string(3000, ' ') + "12 " + std::string(3000, '\t') + "-34 +5",
    };
    // As many numbers as the halves' bytes can hold: a digit in every other
    // byte, from the first.
    std::string dense;
    for (int i = 0; i < 3001; ++i)
        dense += std::to_string(i % 9 + 1) + " ";
    texts.push_back(dense);
    for (const std::size_t cut : {middle - 1, middle + 1, middle + 20})
        texts.push_back(numbers.substr(0, cut));
    for (const std::string& text : texts)
        EXPECT_EQ(by_the_passes(text), one_by_one(text)) << text.size() << " bytes";
}

// A token that is no number ends the reading wherever it stands: at the
// chunk's first bytes, where the second half starts, or right after a
// number; a lone sign or two signs too, which the reader reads past.
TEST(ChunkPasses, EndAtATokenThatIsNoNumberWhereverItFalls)
{
    const std::vector<std::string> tokens = {
        "-",
        "+",
        "- ",
        "-\t",
        "--5",
        "+-1",
        "x",
        std::string(1, '\0'),
        "\xEF\xBB\xBF"
        "1",
        ",",
    };
    std::string ones;
    for (int i = 0; i < 3000; ++i)
        ones += "1 ";
    std::string long_numbers;
    while (long_numbers.size() < 6000)
        long_numbers += std::string(37, '9') + " 12345678 ";
    for (const std::string& numbers : {ones, long_numbers}) {
        const std::size_t middle = numbers.size() / 2;
        std::vector<std::size_t> places;
        for (std::size_t at = 0; at < 12; ++at)
            places.push_back(at);
        for (std::size_t at = middle - 12; at < middle + 48; ++at)
            places.push_back(at);
        for (const std::string& token : tokens) {
            for (const std::size_t at : places) {
                for (const char* const after : {" ", ""}) {
                    const std::string text =
                        numbers.substr(0, at) + token + after + numbers.substr(at);
                    ASSERT_EQ(by_the_passes(text), one_by_one(text))
                        << "token " << testing::PrintToString(token) << " at " << at;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kuti
