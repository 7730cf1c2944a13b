// Fuzz target: feeds arbitrary bytes to the reading loop in pieces whose sizes
// the input also chooses, and compares what it writes, byte for byte, with the
// plain model in tests/model.hpp, and how the run ended, the place and the
// first bytes of a token that is not a number too. It also fails the reader or the writer on
// demand: a failure must end the run as a failure, never lose a line before
// it, and never be followed by more reads or writes. Each input runs three
// times: through the one-thread loop; through the worker threads as a
// regular file, in chunks of a size the input chooses; and through them as a
// pipe whose every third read would wait. Then the text is cut into pieces of
// the piece sizes, spelt each on its own and joined, as a cluster would.
//
// Layout of one input:
//   byte 0      bits 0-2: how many piece sizes follow (0 to 7);
//               bit 3: the input ends with a read error (EIO) instead of its end;
//               bit 4: one more byte follows the piece sizes: the writer fails
//               (ENOSPC) on that write, counted from 0;
//               bits 5-7: the chunk size of the threaded run, from
//               chunk_sizes below.
//               The threaded run's thread count comes from thread_counts
//               below, by the text's length: any text meets each in turn as
//               it grows.
//   then        the piece sizes, one byte each, used in turn: a piece of that
//               many bytes, 0 for as much as the reader asks.
//   the rest    the text kuti reads.
// An input too short for its own header is taken as text alone.
//
// Built with libFuzzer (-fsanitize=fuzzer) this is a fuzzer; without, it is
// linked with replay_main.cpp and replays the seed corpus in fuzz/corpus.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"
#include "kuti/kuti.hpp"
#include "stream_speller.hpp"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "kuti fuzz: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

constexpr std::size_t chunk_sizes[] = {1, 2, 3, 5, 8, 13, 64, 4096};
constexpr unsigned thread_counts[] = {2, 3, 4, 6, 8, 16};

struct scenario {
    std::size_t chunk_size = chunk_sizes[0];
    std::vector<std::size_t> pieces;
    bool read_error_at_end = false;
    bool writer_fails = false;
    std::size_t failing_write = 0;
    std::string_view text;
};

scenario decode(const std::uint8_t* data, std::size_t size)
{
    scenario s;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.empty()) {
        s.text = bytes;
        return s;
    }
    const auto control = static_cast<unsigned char>(bytes[0]);
    const std::size_t sizes = control & 7U;
    s.read_error_at_end = (control & 8U) != 0;
    s.writer_fails = (control & 16U) != 0;
    s.chunk_size = chunk_sizes[control >> 5];
    const std::size_t header = 1 + sizes + (s.writer_fails ? 1 : 0);
    if (bytes.size() < header) {
        s = scenario{};
        s.text = bytes;
        return s;
    }
    for (std::size_t i = 0; i < sizes; ++i)
        s.pieces.push_back(static_cast<unsigned char>(bytes[1 + i]));
    if (s.writer_fails)
        s.failing_write = static_cast<unsigned char>(bytes[1 + sizes]);
    s.text = bytes.substr(header);
    return s;
}

// The one-thread loop's report from the stream engine's outcome: as
// spell_stream_report gives it.
kuti::stream_report as_report(const kuti::input_outcome& outcome, int flushed)
{
    using ending = kuti::stream_report::ending;
    if (flushed != 0)
        return {ending::write_error, flushed, {}};
    switch (outcome.end) {
    case kuti::input_outcome::ending::read_error:
        return {ending::read_error, outcome.error, {}};
    case kuti::input_outcome::ending::write_error:
        return {ending::write_error, outcome.error, {}};
    case kuti::input_outcome::ending::not_a_number:
        return {ending::not_a_number, 0, outcome.token};
    case kuti::input_outcome::ending::end_of_input:
        break;
    }
    return {ending::end_of_input, 0, {}};
}

// Runs the scenario through the one-thread loop, or through the worker
// threads, and checks what it wrote and how it ended.
enum class engine { one_thread, regular_file, pipe };

void run_and_check(const scenario& s, engine how)
{
    std::string_view unread = s.text;
    std::size_t turn = 0;
    bool input_over = false;
    const kuti::read_function read = [&](std::span<char> buffer) {
        check(!input_over, "read again after the input was over");
        check(!buffer.empty(), "read into an empty buffer");
        std::size_t count = std::min(unread.size(), buffer.size());
        if (!s.pieces.empty()) {
            const std::size_t piece = s.pieces[turn++ % s.pieces.size()];
            if (piece != 0)
                count = std::min(count, piece);
        }
        unread.copy(buffer.data(), count);
        unread.remove_prefix(count);
        if (count == 0) {
            input_over = true;
            return kuti::io_result{0, s.read_error_at_end ? EIO : 0};
        }
        return kuti::io_result{count, 0};
    };

    std::string written;
    std::size_t writes = 0;
    bool writer_failed = false;
    const kuti::write_function write = [&](std::span<const char> bytes) {
        check(!writer_failed, "wrote again after a failed write");
        if (s.writer_fails && writes++ == s.failing_write) {
            writer_failed = true;
            return ENOSPC;
        }
        written.append(bytes.data(), bytes.size());
        return 0;
    };

    kuti::stream_report outcome{};
    if (how == engine::one_thread) {
        outcome = kuti::spell_stream_report(read, write);
    } else {
        const unsigned threads = thread_counts[s.text.size() % std::size(thread_counts)];
        kuti::stream_speller speller(write, {threads, s.chunk_size, nullptr, true});
        const kuti::ready_function every_third_waits = [&turn] { return (turn + 1) % 3 != 0; };
        const kuti::input_outcome spelt =
            how == engine::regular_file
                ? speller.spell(read, kuti::input_kind::regular_file)
                : speller.spell(read, kuti::input_kind::may_wait, every_third_waits);
        outcome = as_report(spelt, speller.flush());
    }
    const kuti::model::run_result model = kuti::model::run(s.text);
    const std::string& expected = model.output;

    if (writer_failed) {
        check(outcome.end == kuti::stream_report::ending::write_error && outcome.error == ENOSPC,
              "a failed write was not reported as a write error");
        check(expected.compare(0, written.size(), written) == 0,
              "the lines written before a failed write differ from the model's");
        return;
    }
    check(written == expected, "the lines differ from the model's");
    // The run may end at a token that is no number before it meets the error.
    if (s.read_error_at_end && input_over && model.read_to_the_end) {
        check(outcome.end == kuti::stream_report::ending::read_error && outcome.error == EIO,
              "a read error was not reported");
    } else if (model.stopped_at_token) {
        check(outcome.end == kuti::stream_report::ending::not_a_number && outcome.error == 0,
              "a token that is not a number was not reported");
        check(outcome.token.offset == model.token_offset,
              "the token's offset differs from the model's");
        // After the token, a read error may cut its bytes short.
        check(s.read_error_at_end ? model.token.starts_with(outcome.token.text())
                                  : outcome.token.text() == model.token,
              "the token's bytes differ from the model's");
    } else {
        check(outcome.end == kuti::stream_report::ending::end_of_input && outcome.error == 0,
              "a run without errors did not finish cleanly");
    }
}

// Cuts the text into pieces of the scenario's sizes in turn (0 for the size
// of its chunks), surveys each, the last first, joins the surveys and spells
// each piece from its boundary, and checks the lines joined, their count and
// how the run ended against the model.
void check_pieces(const scenario& s)
{
    std::vector<std::string_view> pieces;
    std::string_view rest = s.text;
    for (std::size_t turn = 0; !rest.empty(); ++turn) {
        std::size_t size = s.pieces.empty() ? s.chunk_size : s.pieces[turn % s.pieces.size()];
        if (size == 0)
            size = s.chunk_size;
        pieces.push_back(rest.substr(0, size));
        rest.remove_prefix(pieces.back().size());
    }
    if (pieces.empty())
        pieces.emplace_back();
    std::vector<kuti::piece_survey> surveys(pieces.size());
    for (std::size_t i = pieces.size(); i-- > 0;)
        surveys[i] = kuti::survey_piece(pieces[i]);
    std::vector<kuti::piece_boundary> boundaries{kuti::piece_boundary{}};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        boundaries.push_back(kuti::after_piece(boundaries[i], surveys[i], i + 1 == pieces.size()));
    std::string written;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const kuti::piece_lines spelt =
            kuti::spell_piece(pieces[i], boundaries[i], i + 1 == pieces.size(),
                              [&written](std::span<const char> bytes) {
                                  written.append(bytes.data(), bytes.size());
                                  return 0;
                              });
        check(spelt.error == 0 && spelt.lines == boundaries[i + 1].lines - boundaries[i].lines,
              "a piece wrote other lines than the join counted for it");
    }
    const kuti::model::run_result model = kuti::model::run(s.text);
    check(written == model.output, "the pieces' lines differ from the model's");
    const kuti::piece_boundary& end = boundaries.back();
    check(end.lines == static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n')),
          "the pieces' count of lines differs from their lines");
    check(model.stopped_at_token ? end.reading == kuti::piece_reading::stopped &&
                                       end.token_offset == model.token_offset
                                 : end.reading == kuti::piece_reading::between,
          "the pieces' end differs from the model's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const scenario s = decode(data, size);
    run_and_check(s, engine::one_thread);
    run_and_check(s, engine::regular_file);
    run_and_check(s, engine::pipe);
    check_pieces(s);
    return 0;
}
