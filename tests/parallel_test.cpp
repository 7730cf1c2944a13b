// The stream engine with its threads: the turns they wait for, labels
// counted on across chunks and inputs, the order of lines whatever path each
// input takes, and the promise to a reader of the output before every read
// that may wait.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory_io.hpp"
#include "model.hpp"
#include "output.hpp"
#include "resource_seam.hpp"
#include "stream_speller.hpp"
#include "in_order.hpp"
#include "waitable.hpp"

namespace kuti {
namespace {

// Turns kept in a waitable value, as the workers keep theirs: threads that
// start in any order and each wait for their own turn go strictly in turn,
// and a thread that waits on a value changed while it slept wakes.
TEST(Waitable, ThreadsWaitingForTheirTurnsGoInTurn)
{
    constexpr std::size_t rounds = 50;
    constexpr std::size_t thread_count = 6;
    waitable<std::size_t> turn;
    std::vector<std::size_t> order;  // changed only in turn, under the lock
    std::vector<std::thread> threads;
    for (std::size_t t = thread_count; t-- > 0;) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < rounds; ++round) {
                const std::size_t mine = round * thread_count + t;
                turn.when([mine](const std::size_t next) { return next == mine; },
                          [&order](std::size_t& next) {
                              order.push_back(next);
                              ++next;
                          });
            }
        });
    }
    const std::size_t last =
        turn.wait_until([](const std::size_t next) { return next == rounds * thread_count; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(last, rounds * thread_count);
    ASSERT_EQ(order.size(), rounds * thread_count);
    for (std::size_t at = 0; at < order.size(); ++at)
        ASSERT_EQ(order[at], at);
}

// A step in the chunks' order, taken by whichever thread holds the chain:
// each thread passes every sixth chunk, some of them late, so that chunks
// are handed over to the thread stepping and stepped there. The steps come
// strictly in order, each chunk's step is taken by the time its pass
// returns, and wait_for sees them all.
TEST(InOrder, EveryStepComesInOrderAndBeforeItsPassReturns)
{
    constexpr std::size_t rounds = 300;
    constexpr std::size_t thread_count = 6;
    std::vector<std::uint64_t> stepped;  // chunk numbers, in the order stepped
    in_order steps(thread_count, [&](chunk_job& job) {
        stepped.push_back(job.number);
        job.label.advance_by(1);  // the mark that the step was taken
    });
    std::vector<std::thread> threads;
    std::atomic<bool> all_marked = true;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            chunk_job job(16);
            for (std::size_t round = 0; round < rounds; ++round) {
                job.clear();
                job.number = round * thread_count + t;
                job.label = line_label{};
                if ((round + t) % 5 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                steps.pass(job);
                if (job.label.text() != "  1.")
                    all_marked = false;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    steps.wait_for(rounds * thread_count);
    ASSERT_EQ(stepped.size(), rounds * thread_count);
    for (std::size_t number = 0; number < stepped.size(); ++number)
        ASSERT_EQ(stepped[number], number);
    EXPECT_TRUE(all_marked) << "a pass returned before its chunk's step";
}

// One line's step of a label, as the loops take it.
void step_line(line_label& label)
{
    char scratch[64];
    label.put_next(scratch);
}

// Moving a label on by n at once gives the label of n lines, across every
// widening of the label and carry of a digit.
TEST(LineLabel, AdvanceByIsThatManyLines)
{
    const std::uint64_t starts[] = {0, 1, 8, 9, 98, 99, 100, 998, 999, 1000, 9999, 99990};
    const std::uint64_t steps[] = {0, 1, 2, 9, 10, 11, 99, 100, 901, 1000, 12345};
    for (const std::uint64_t start : starts) {
        line_label stepped;
        for (std::uint64_t i = 0; i < start; ++i)
            step_line(stepped);
        for (const std::uint64_t step : steps) {
            line_label jumped = stepped;
            jumped.advance_by(step);
            line_label walked = stepped;
            for (std::uint64_t i = 0; i < step; ++i)
                step_line(walked);
            EXPECT_EQ(jumped.text(), walked.text()) << start << " + " << step;
        }
    }
}

// Past 64 bits the label still counts: 18446744073709551615 + 2.
TEST(LineLabel, AdvanceByCarriesBeyondSixtyFourBits)
{
    line_label label;
    label.advance_by(18446744073709551615U);
    label.advance_by(2);
    EXPECT_EQ(label.text(), "18446744073709551617.");
}

// Numbers and white space only, so that inputs can be run together.
std::string plain_numbers(std::size_t count, std::size_t seed)
{
    std::string text;
    std::uint64_t value = seed;
    for (std::size_t i = 0; i < count; ++i) {
        value = value * 6364136223846793005U + 1442695040888963407U;
        text += std::to_string(value >> (value % 50 + 8));
        text += i % 7 == 0 ? "\n" : " ";
    }
    return text;
}

// The bytes of the lines of every complete number among the first `handed`
// bytes of `input`: those before its last white space, as numbers end there.
std::size_t complete_lines_size(const std::string& input, std::size_t handed)
{
    const std::size_t complete = input.find_last_of(" \n", handed == 0 ? 0 : handed - 1);
    return model::spell(
               std::string_view(input.data(), complete == std::string::npos ? 0 : complete))
        .size();
}

struct input_part {
    std::string text;
    input_kind kind;
    // For a pipe: its probe says every read returns at once, as from a
    // writer far ahead, so it is spelt in chunks. Without it, a pipe is spelt
    // one number at a time.
    bool probed = false;
};

// Spells `parts` in one run with `options`; the lines written.
std::string spell_parts(const std::vector<input_part>& parts, const stream_options& options)
{
    std::string written;
    stream_speller speller(
        [&written](std::span<const char> bytes) {
            written.append(bytes.data(), bytes.size());
            return 0;
        },
        options);
    for (const input_part& part : parts) {
        std::string_view unread = part.text;
        EXPECT_EQ(speller
                      .spell(
                          [&unread](std::span<char> buffer) {
                              const std::size_t size = std::min(buffer.size(), unread.size());
                              unread.copy(buffer.data(), size);
                              unread.remove_prefix(size);
                              return io_result{size, 0};
                          },
                          part.kind, part.probed ? ready_function([] { return true; }) : nullptr)
                      .end,
                  input_outcome::ending::end_of_input);
    }
    EXPECT_EQ(speller.flush(), 0);
    return written;
}

std::string joined(const std::vector<input_part>& parts)
{
    std::string all_input;
    for (const input_part& part : parts)
        all_input += part.text + "\n";
    return all_input;
}

// A pipe whose bytes come faster than they are read, with numbers longer
// than a chunk among the others: read many chunks at a time, so that chunks
// and long numbers are cut from what was read ahead, and the input's end
// falls inside it.
input_part pipe_far_ahead(std::size_t seed)
{
    return {plain_numbers(9000, seed) + std::string(10000, '7') + " -" + std::string(5000, '3') +
                "\n" + plain_numbers(9000, seed + 1) + std::string(4095, '9'),
            input_kind::may_wait, true};
}

// Several inputs in one run take different paths: a large file in chunks, a
// file of one chunk, a pipe one number at a time and a pipe read ahead in
// chunks, in any order. The labels go on across them and the lines come
// out in input order.
TEST(Engine, LabelsAndOrderGoOnAcrossInputsOfEveryKind)
{
    const input_part large{plain_numbers(20000, 1), input_kind::regular_file};
    const input_part small{plain_numbers(3, 2), input_kind::regular_file};
    const input_part pipe{plain_numbers(15000, 3), input_kind::may_wait};
    const input_part ahead = pipe_far_ahead(4);
    const input_part small_ahead{plain_numbers(3, 5), input_kind::may_wait, true};
    const std::vector<std::vector<input_part>> runs = {{large, small, pipe, large},
                                                       {pipe, large, small},
                                                       {small, large, large, pipe, small},
                                                       {ahead, small_ahead, large, ahead, pipe},
                                                       {small_ahead, ahead, small, ahead}};
    for (const auto& parts : runs) {
        EXPECT_TRUE(spell_parts(parts, {2, 4096}) == model::spell(joined(parts)))
            << "the lines of " << parts.size() << " inputs differ from the model's";
    }
}

// A regular file read by position whose size is known is spelt on as many
// workers as it pays for: one thread, with plain reads, below 24 chunks;
// about the square root of half its chunks above, however many threads are
// allowed. The threads that read it by position are counted.
TEST(Engine, AFileOfKnownSizeIsSpeltOnTheWorkersItPays)
{
    constexpr std::size_t chunk = 256;
    struct size_case {
        std::size_t chunks;    // of the file
        std::size_t at_most;   // threads that may read it by position
        std::size_t at_least;  // and must
    };
    for (const size_case c :
         {size_case{10, 0, 0}, size_case{23, 0, 0}, size_case{50, 5, 1}, size_case{400, 8, 1}}) {
        std::string input = plain_numbers(c.chunks * chunk / 4, c.chunks);
        input.resize(c.chunks * chunk, ' ');
        std::mutex lock;
        std::set<std::thread::id> readers;
        const std::string_view whole = input;
        const read_at_function read_at = [&](std::span<char> buffer, std::uint64_t at) {
            {
                const std::lock_guard held(lock);
                readers.insert(std::this_thread::get_id());
            }
            const std::size_t offset =
                static_cast<std::size_t>(std::min<std::uint64_t>(at, whole.size()));
            return io_result{whole.copy(buffer.data(), buffer.size(), offset), 0};
        };
        std::string_view unread = input;
        const read_function read = [&unread](std::span<char> buffer) {
            const std::size_t size = unread.copy(buffer.data(), buffer.size());
            unread.remove_prefix(size);
            return io_result{size, 0};
        };
        std::string written;
        {
            stream_speller speller(
                [&written](std::span<const char> bytes) {
                    written.append(bytes.data(), bytes.size());
                    return 0;
                },
                {8, chunk});
            EXPECT_EQ(speller
                          .spell(read, input_kind::regular_file, {},
                                 file_by_position{read_at, input.size()})
                          .end,
                      input_outcome::ending::end_of_input);
        }
        EXPECT_TRUE(written == model::spell(input)) << c.chunks << " chunks";
        EXPECT_LE(readers.size(), c.at_most) << c.chunks << " chunks";
        EXPECT_GE(readers.size(), c.at_least) << c.chunks << " chunks";
    }
}

// A chunk size of 0 counts as 1: the input is still spelt, not dropped.
TEST(Engine, ChunksOfNoBytesCountAsOne)
{
    const std::vector<input_part> parts = {{plain_numbers(300, 6), input_kind::regular_file}};
    EXPECT_TRUE(spell_parts(parts, {2, 0}) == model::spell(joined(parts)));
}

// Every thread start and every pool allocation of a run refused in turn,
// once or from then on, as a process or memory limit would: the run goes on
// with fewer threads, down to the calling thread alone, and gives the lines
// of the one-thread loop. The pool is made with the speller, and its jobs
// and threads at the first input that the workers take: the pipe whose first
// chunk comes whole. What a pipe read ahead before the
// workers were refused is spelt on one thread, not lost.
TEST(Engine, RefusedThreadsAndPoolMemoryMeanFewerThreadsAndTheSameLines)
{
    const std::vector<input_part> parts = {{plain_numbers(15000, 7), input_kind::may_wait},
                                           pipe_far_ahead(13),
                                           {plain_numbers(20000, 8), input_kind::regular_file},
                                           {plain_numbers(3, 9), input_kind::regular_file},
                                           {plain_numbers(20000, 10), input_kind::regular_file}};
    const std::string expected = spell_parts(parts, {1, 4096});
    ASSERT_TRUE(expected == model::spell(joined(parts)));
    for (const unsigned threads : {2U, 3U, 5U}) {
        resource_failure counting;
        ASSERT_TRUE(spell_parts(parts, {threads, 4096, &counting}) == expected);
        // The pool and its lists, n jobs, n - 1 threads and a carry for
        // each large file at least.
        ASSERT_GE(counting.counted, 2 * threads + 3) << threads << " threads";
        for (std::size_t at = 1; at <= counting.counted; ++at) {
            for (const bool every_later : {false, true}) {
                resource_failure refused{at, every_later};
                EXPECT_TRUE(spell_parts(parts, {threads, 4096, &refused}) == expected)
                    << threads << " threads, refused from the " << at << "th"
                    << (every_later ? " on" : " alone");
                EXPECT_GE(refused.counted, at);
            }
        }
    }
}

// A speller let go without flush() still writes its pending lines.
TEST(Engine, SpellerLetGoWithoutFlushWritesEveryLine)
{
    const std::string input = plain_numbers(5000, 11);
    for (const unsigned threads : {1U, 2U}) {
        std::string written;
        {
            stream_speller speller(
                [&written](std::span<const char> bytes) {
                    written.append(bytes.data(), bytes.size());
                    return 0;
                },
                {threads, 4096});
            std::string_view unread = input;
            speller.spell(
                [&unread](std::span<char> buffer) {
                    const std::size_t size = std::min(buffer.size(), unread.size());
                    unread.copy(buffer.data(), size);
                    unread.remove_prefix(size);
                    return io_result{size, 0};
                },
                input_kind::regular_file);
        }
        EXPECT_TRUE(written == model::spell(input)) << threads << " threads";
    }
}

// A stream from a pipe, paced: each read hands out at most `step` bytes of
// `input`, and before each read that `checked_read` picks, every complete
// number's line must be written, not only spelt, as a reader of the output
// waiting on its number needs. Spelt on the workers: its probe, `ready`,
// lets the first chunk come whole. The lines must be the model's, and a
// worker thread must have read or written some, as only the workers do.
class paced_stream {
public:
    paced_stream(std::string input, std::size_t step,
                 std::chrono::microseconds write_delay = std::chrono::microseconds(0))
        : input_(std::move(input)), step_(step), write_delay_(write_delay)
    {
    }

    void spell(const stream_options& options, const ready_function& ready,
               const std::function<bool()>& checked_read)
    {
        const std::thread::id caller = std::this_thread::get_id();
        // Reads and writes come from different threads at once.
        std::atomic<bool> worker_thread_called = false;
        std::string written;
        stream_speller speller(
            [&](std::span<const char> bytes) {
                if (std::this_thread::get_id() != caller)
                    worker_thread_called = true;
                std::this_thread::sleep_for(write_delay_);
                written.append(bytes.data(), bytes.size());
                return 0;
            },
            options);
        const read_function read = [&](std::span<char> buffer) {
            if (checked_read()) {
                ++checked_reads_;
                EXPECT_EQ(written.size(), complete_lines_size(input_, handed_))
                    << "before the read after byte " << handed_;
            }
            ++reads_;
            if (std::this_thread::get_id() != caller)
                worker_thread_called = true;
            const std::size_t size = std::min({buffer.size(), input_.size() - handed_, step_});
            input_.copy(buffer.data(), size, handed_);
            handed_ += size;
            return io_result{size, 0};
        };
        EXPECT_EQ(speller.spell(read, input_kind::may_wait, ready).end,
                  input_outcome::ending::end_of_input);
        ASSERT_EQ(speller.flush(), 0);
        EXPECT_TRUE(written == model::spell(input_));
        EXPECT_TRUE(worker_thread_called);
    }

    std::size_t handed() const { return handed_; }
    bool all_handed() const { return handed_ == input_.size(); }
    std::size_t reads() const { return reads_; }
    std::size_t checked_reads() const { return checked_reads_; }

private:
    std::string input_;
    std::size_t step_;
    std::chrono::microseconds write_delay_;
    std::size_t handed_ = 0;
    std::size_t reads_ = 0;
    std::size_t checked_reads_ = 0;
};

// A reader of the output waiting on a number it has written into the pipe
// must get its line before kuti reads again: on the workers, a stream whose
// every read after the first chunk would wait has every complete number's
// line written, not only spelt, by the time of each read.
TEST(Engine, EveryCompleteLineIsWrittenBeforeEachRead)
{
    // A slow writer: a read that did not wait for the lines would come first.
    paced_stream stream(plain_numbers(60000, 4), 30000, std::chrono::microseconds(200));
    // The first chunk comes whole, so that the workers take the stream;
    // from then on every read would wait.
    stream.spell(
        {3, 4096}, [&stream] { return stream.handed() == 0; }, [] { return true; });
    EXPECT_GT(stream.checked_reads(), 10U);
}

// A producer that writes a token that is not a number and keeps its pipe
// open: once the token is met, no thread may read again, whatever the
// timing, as that read would wait for ever. The source gives every byte at
// once, then turns to waiting just after the token; many rounds at several
// thread counts meet the token while a worker is already writing out
// before its read, waiting for the chunk that holds it.
TEST(Engine, NothingIsReadAfterATokenThatIsNotANumberWhateverTheTiming)
{
    const std::string input = plain_numbers(3000, 13) + "x\n";
    const std::string expected = model::spell(input);
    for (const unsigned threads : {2U, 3U, 8U}) {
        for (int round = 0; round < 100; ++round) {
            std::string written;
            std::size_t handed = 0;  // touched under the reading lock alone
            bool read_while_waiting = false;
            stream_speller speller(
                [&written](std::span<const char> bytes) {
                    written.append(bytes.data(), bytes.size());
                    return 0;
                },
                {threads, 256});
            const ready_function ready = [&] { return handed < input.size(); };
            const read_function read = [&](std::span<char> buffer) {
                if (handed == input.size()) {
                    read_while_waiting = true;
                    return io_result{0, 0};
                }
                const std::size_t size =
                    std::min({buffer.size(), input.size() - handed, std::size_t{1000}});
                input.copy(buffer.data(), size, handed);
                handed += size;
                return io_result{size, 0};
            };
            EXPECT_EQ(speller.spell(read, input_kind::may_wait, ready).end,
                      input_outcome::ending::not_a_number);
            ASSERT_EQ(speller.flush(), 0);
            ASSERT_TRUE(written == expected) << threads << " threads, round " << round;
            ASSERT_FALSE(read_while_waiting) << threads << " threads, round " << round;
        }
    }
}

// Every kind of token that is not a number, at every offset around the
// places where a chunk or the second half of a chunk may start, after short
// numbers and after long ones, and at the very first bytes: the threaded
// engine ends where the one-thread loop ends, with the same lines, the same
// ending and the same token (its offset and first bytes), from a file and
// from a pipe whose reads end at other places and now and then would wait.
// A token that rarely falls on exactly those bytes in random input is put
// on each of them here.
TEST(Engine, EveryTokenAroundEveryChunkEdgeEndsTheRunAsOneThreadDoes)
{
    constexpr std::size_t chunk = 4096;  // halves from 4096 bytes on
    std::vector<std::string> tokens = {"-",
                                       "+",
                                       "--5",
                                       "+-1",
                                       "-+",
                                       "x",
                                       std::string(1, '\0'),
                                       "\xEF\xBB\xBF"
                                       "12",
                                       ",",
                                       "1,000",
                                       "5x",
                                       "-a",
                                       "\xD0\x9F"};
    for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        tokens.push_back(std::string("-") + space);
        tokens.push_back(std::string("+") + space);
    }
    std::string short_numbers;
    while (short_numbers.size() < 3 * chunk)
        short_numbers += "1 ";
    std::string long_numbers;
    while (long_numbers.size() < 3 * chunk)
        long_numbers += std::string(37, '9') + " 12345678\n";
    // Where a chunk may start: its size from the start, twice that, and
    // where the first chunk's second half starts, at its middle; a few bytes
    // either side, and the first bytes of the input.
    std::vector<std::size_t> places;
    for (const std::size_t edge : {std::size_t{0}, chunk / 2, chunk, chunk + chunk / 2, 2 * chunk})
        for (std::size_t at = edge < 6 ? 0 : edge - 6; at <= edge + 6; ++at)
            places.push_back(at);
    // One speller for each way, kept from one input to the next as the
    // program keeps its own across files: its labels go on, and a token that
    // ended one input ends nothing of the next. Starting the threads anew
    // for every input would take most of the time.
    struct way {
        stream_options options;
        input_kind kind = input_kind::regular_file;
        std::vector<std::size_t> read_sizes;  // the sizes of the reads, in turn
        bool by_position = false;             // a file read by position as well
        std::string written;
        std::unique_ptr<stream_speller> speller;
    };
    // In fours: one thread, which the other three must match, then a thread
    // count from a file read in turn and by position, and from a pipe.
    constexpr std::size_t group = 4;
    std::vector<way> ways;
    for (const unsigned threads : {2U, 3U, 8U}) {
        const stream_options options{threads, chunk, nullptr, true};
        ways.push_back({{1, chunk, nullptr, true}, input_kind::regular_file, {}, false, {}, {}});
        ways.push_back({options, input_kind::regular_file, {}, false, {}, {}});
        ways.push_back({options, input_kind::regular_file, {}, true, {}, {}});
        ways.push_back({options, input_kind::may_wait, {chunk, 1000, 3001}, false, {}, {}});
    }
    for (way& w : ways) {
        w.speller = std::make_unique<stream_speller>(
            [&w](std::span<const char> bytes) {
                w.written.append(bytes.data(), bytes.size());
                return 0;
            },
            w.options);
    }
    const auto spell = [](way& w, std::string_view input) {
        w.written.clear();
        std::size_t reads = 0;
        const read_function read = [&](std::span<char> buffer) {
            std::size_t size = std::min(buffer.size(), input.size());
            if (!w.read_sizes.empty())
                size = std::min(size, w.read_sizes[reads % w.read_sizes.size()]);
            ++reads;
            input.copy(buffer.data(), size);
            input.remove_prefix(size);
            return io_result{size, 0};
        };
        // From a pipe, every fifth read would wait: a chunk ends early there.
        const ready_function ready = [&reads] { return reads % 5 != 4; };
        const std::string_view whole = input;
        const read_at_function read_at = [whole](std::span<char> buffer, std::uint64_t at) {
            const std::size_t offset =
                static_cast<std::size_t>(std::min<std::uint64_t>(at, whole.size()));
            return io_result{whole.copy(buffer.data(), buffer.size(), offset), 0};
        };
        const input_outcome outcome = w.speller->spell(
            read, w.kind, w.kind == input_kind::may_wait ? ready : ready_function{},
            file_by_position{w.by_position ? read_at : read_at_function{}, std::nullopt});
        EXPECT_EQ(w.speller->flush(), 0);
        return outcome;
    };
    // Each input goes through one of the fours, the fours in turn: as the
    // inputs with and without white space after the token alternate, and
    // the places of one token are 2 * 65 inputs, every thread count meets
    // every token at every place, with white space after it and without.
    std::size_t round = 0;
    for (const std::string* const numbers : {&short_numbers, &long_numbers}) {
        for (const std::string& token : tokens) {
            for (const std::size_t at : places) {
                for (const char* const after : {" ", ""}) {
                    const std::string input =
                        numbers->substr(0, at) + token + after + numbers->substr(at);
                    const std::span<way> four =
                        std::span(ways).subspan(group * (round++ % 3), group);
                    const input_outcome expected = spell(four.front(), input);
                    for (way& w : four.subspan(1)) {
                        const input_outcome outcome = spell(w, input);
                        const auto where = [&] {
                            return ::testing::PrintToString(token) + " at " + std::to_string(at) +
                                   ", " + std::to_string(w.options.threads) + " threads" +
                                   (w.kind == input_kind::may_wait ? " from a pipe" : "") +
                                   (w.by_position ? " by position" : "");
                        };
                        ASSERT_TRUE(w.written == four.front().written) << where();
                        ASSERT_EQ(outcome.end, expected.end) << where();
                        ASSERT_EQ(outcome.token.offset, expected.token.offset) << where();
                        ASSERT_EQ(outcome.token.text(), expected.token.text()) << where();
                    }
                }
            }
        }
    }
}

// A stream whose reads may wait, with a probe that tells whether the next
// read would: spelt in chunks by the workers while bytes keep coming, and
// every line of a complete number written before each read that would
// wait, though not before the others.
TEST(Engine, StreamWithAProbeIsSpeltInChunksAndWritesOutBeforeWaiting)
{
    // Bytes come 3000 at a time; every seventh read would wait.
    paced_stream stream(plain_numbers(60000, 12), 3000);
    bool would_wait = false;
    stream.spell(
        {3, 4096},
        [&] {
            would_wait = stream.reads() % 7 == 6 && !stream.all_handed();
            return !would_wait;
        },
        [&would_wait] { return would_wait; });
    EXPECT_GT(stream.checked_reads(), 10U);
}

}  // namespace
}  // namespace kuti
