// Pieces of a larger input: the first pass over a piece, the join of
// neighbouring pieces and the second pass.
//
// A piece may start or end anywhere, so its edges are read one byte at a
// time, from whatever reading the piece before left: up to and with its first
// byte of white space, and after its last. Between those two, the reading
// starts and ends between numbers whatever came before, and the piece is read
// in windows cut at white space by the two passes over a chunk (chunks.hpp)
// that the program's engine spells with: the first counts the numbers of a
// window, the second spells them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "chunks.hpp"
#include "input.hpp"
#include "kuti/kuti.hpp"
#include "output.hpp"

namespace kuti {
namespace {

// The most bytes of a window between a piece's edges, which the memory of
// its chunk job grows with (about 16 bytes a byte).
constexpr std::size_t window_size = std::size_t{1} << 16;

// Reads `bytes`, which start at `start` in the input, on from `at` by the
// reading rules (detail::read_byte), calling `ended(value)` for each number
// that ends in them, until a token that is not a number stops it.
template <class Ended>
void read_bytes(piece_boundary& at, std::span<const char> bytes, std::uint64_t start, Ended&& ended)
{
    std::size_t i = 0;
    while (i < bytes.size() && at.reading != piece_reading::stopped) {
        // The byte after a number's digits is read again, between numbers.
        if (detail::read_byte(at, bytes[i], start + i) == detail::byte_read::number_ended)
            ended(detail::value_read(at));
        else
            ++i;
    }
}

// The end of the input after `at`: a number in digits is complete, and a
// sign is a token that is not a number.
template <class Ended>
void end_input(piece_boundary& at, Ended&& ended)
{
    if (detail::end_reading(at))
        ended(detail::value_read(at));
}

// The first pass over windows between a piece's edges: a chunk job, taken
// round for each window, and the room of its text.
struct window_pass {
    explicit window_pass(std::size_t text_size)
        : room(std::clamp(text_size, std::size_t{1}, window_size)), job(room)
    {
    }

    std::size_t room;
    chunk_job job;
};

// Reads `text`, which starts at `start` in the input, on from `at`: its edges
// with read_bytes, calling `ended(value)` for each of their numbers, and the
// windows between them with the first pass over a chunk in `pass.job`,
// calling `window()` after each. Stops at a token that is not a number.
template <class Ended, class Window>
void read_piece(piece_boundary& at, std::span<const char> text, std::uint64_t start,
                window_pass& pass, Ended&& ended, Window&& window)
{
    const auto first_space = std::find_if(text.begin(), text.end(), detail::is_space);
    if (first_space == text.end()) {
        read_bytes(at, text, start, ended);
        return;
    }
    // Up to and with the first white space, after which the reading is
    // between numbers, or stopped; the same after the last.
    std::size_t done = static_cast<std::size_t>(first_space - text.begin()) + 1;
    read_bytes(at, text.first(done), start, ended);
    const std::size_t last_space = static_cast<std::size_t>(
        std::find_if(text.rbegin(), text.rend(), detail::is_space).base() - text.begin());
    chunk_job& job = pass.job;
    while (done < last_space && at.reading != piece_reading::stopped) {
        // A window up to and with the last white space that fits; a stretch
        // with none goes one byte at a time, up to and with the next.
        const std::span<const char> rest = text.subspan(done, last_space - done);
        const std::span<const char> fits = rest.first(std::min(rest.size(), pass.room));
        const std::size_t size = static_cast<std::size_t>(
            std::find_if(fits.rbegin(), fits.rend(), detail::is_space).base() - fits.begin());
        if (size == 0) {
            const std::size_t stretch = static_cast<std::size_t>(
                std::find_if(rest.begin(), rest.end(), detail::is_space) - rest.begin() + 1);
            read_bytes(at, rest.first(stretch), start + done, ended);
            done += stretch;
            continue;
        }
        job.clear();
        std::copy_n(rest.begin(), size, job.input.get());
        job.text_size = size;
        job.start = start + done;
        read_numbers(job);
        window();
        if (job.ending == input_buffer::found::not_a_number) {
            at.reading = piece_reading::stopped;
            at.token_offset = job.token.offset;
        }
        done += size;
    }
    read_bytes(at, text.subspan(last_space), start + last_space, ended);
}

// The value of what `bytes` start with: its leading digits, and their value
// modulo 2^64.
std::uint64_t lead_digits(std::span<const char> bytes, std::uint64_t& value)
{
    const auto end = std::find_if_not(bytes.begin(), bytes.end(), detail::is_digit);
    value = 0;
    for (auto at = bytes.begin(); at != end; ++at)
        value = value * 10 + static_cast<std::uint64_t>(*at - '0');
    return static_cast<std::uint64_t>(end - bytes.begin());
}

// 10^exponent modulo 2^64: 0 from 10^64 on, which 2^64 divides.
std::uint64_t power_of_ten(std::uint64_t exponent)
{
    std::uint64_t power = 1;
    for (std::uint64_t i = 0; i < exponent && power != 0; ++i)
        power *= 10;
    return power;
}

// Writes the lines of a piece in blocks from the output room of the chunk
// job: its windows' lines as spell_numbers leaves them there, and the lines
// of its edges one at a time after them.
class piece_writer {
public:
    piece_writer(chunk_job& out, std::uint64_t lines_before, const write_function& writer)
        : job(out), write(writer), to(out.output.get())
    {
        label.advance_by(lines_before);
    }

    // The line of a number of an edge.
    void line(std::int64_t value)
    {
        if (error != 0)
            return;
        if (to > job.output.get() + (job.output_room - output_buffer::longest_line))
            flush();
        to = put_line(to, label, value);
        ++waiting;
    }

    // The lines of the window just read in the job, which take the whole of
    // its output room in turn: after the lines before them.
    void window()
    {
        flush();
        job.label = label;
        while (error == 0 && job.spelt < job.count) {
            const std::size_t spelt = job.spelt;
            spell_numbers(job);
            waiting = job.spelt - spelt;
            to = job.output.get() + job.output_size;
            flush();
        }
        label = job.label;
    }

    // Writes the lines waiting; returns the lines written and the error.
    piece_lines finish()
    {
        flush();
        return {written, error};
    }

private:
    void flush()
    {
        char* const first = job.output.get();
        if (error == 0 && to != first) {
            error = write(std::span<const char>(first, to));
            if (error == 0)
                written += waiting;
        }
        waiting = 0;
        to = first;
    }

    chunk_job& job;
    const write_function& write;
    line_label label;
    char* to;
    std::uint64_t waiting = 0;  // lines in the output room, not yet written
    std::uint64_t written = 0;
    int error = 0;
};

// The calls refuse what no piece of any input could give, before they read
// or write anything: it is a survey or a boundary made up, mixed up or
// damaged on its way, and would give lines that no input has.
[[noreturn]] void refuse(const char* call, const char* what)
{
    throw std::invalid_argument(std::string(call) + ": " + what);
}

void check_reading(const char* call, piece_reading reading)
{
    if (reading != piece_reading::between && reading != piece_reading::sign &&
        reading != piece_reading::digits && reading != piece_reading::stopped)
        refuse(call, "the reading is none of between, sign, digits and stopped");
}

void check_survey(const char* call, const piece_survey& piece)
{
    check_reading(call, piece.reading);
    if (piece.lead_digits > piece.size)
        refuse(call, "the survey has more lead digits than bytes");
    if (piece.lead_digits < 20 && piece.lead_value >= power_of_ten(piece.lead_digits))
        refuse(call, "the survey's lead value has more digits than its lead digits");
    // What follows the lead digits starts with a byte that is not a digit:
    // each number that ends there takes a digit and a byte after it at least.
    const std::uint64_t rest = piece.size - piece.lead_digits;
    if (piece.numbers > rest / 2)
        refuse(call, "the survey has more numbers than its bytes can hold");
    switch (piece.reading) {
    case piece_reading::sign:
        // The sign is the piece's last byte: any byte after it ends the sign.
        if (rest == 0 || piece.offset != piece.size - 1)
            refuse(call, "the survey's sign is not its last byte");
        break;
    case piece_reading::stopped:
        if (piece.offset < piece.lead_digits || piece.offset >= piece.size)
            refuse(call, "the survey's token lies outside the bytes after its lead digits");
        break;
    case piece_reading::digits:
        // A byte that is not a digit, then a digit at least.
        if (rest < 2)
            refuse(call, "the survey ends in a number's digits that it has no room for");
        [[fallthrough]];
    case piece_reading::between:
        // The offset of a sign that digits followed, or 0.
        if (piece.offset != 0 && piece.offset >= piece.size)
            refuse(call, "the survey's offset lies past the piece");
        break;
    }
}

void check_boundary(const char* call, const piece_boundary& at)
{
    check_reading(call, at.reading);
    // Each line's number takes a digit and the byte after it, but for the
    // last number of the input: no more lines than half the bytes before,
    // rounded up. This also keeps `lines` far from wrapping.
    if (at.lines > at.offset - at.offset / 2)
        refuse(call, "the boundary has more lines than the bytes before it can hold");
    switch (at.reading) {
    case piece_reading::sign:
        // The sign is the byte just before the boundary.
        if (at.offset == 0 || at.token_offset != at.offset - 1)
            refuse(call, "the boundary's sign is not the byte before it");
        break;
    case piece_reading::stopped:
        if (at.token_offset >= at.offset)
            refuse(call, "the boundary's token lies past it");
        break;
    case piece_reading::digits:
        if (at.offset == 0)
            refuse(call, "the boundary is in a number's digits at the start of the input");
        [[fallthrough]];
    case piece_reading::between:
        // The offset of a sign that digits followed, or 0.
        if (at.token_offset != 0 && at.token_offset >= at.offset)
            refuse(call, "the boundary's token offset lies past it");
        break;
    }
}

// The offset after a piece of `size` bytes from `offset`, which must not
// pass 2^64.
std::uint64_t offset_after(const char* call, std::uint64_t offset, std::uint64_t size)
{
    if (size > std::numeric_limits<std::uint64_t>::max() - offset)
        refuse(call, "the piece would take the offset past 2^64 bytes");
    return offset + size;
}

}  // namespace

piece_survey survey_piece(std::span<const char> piece)
{
    piece_survey survey;
    survey.size = piece.size();
    survey.lead_digits = lead_digits(piece, survey.lead_value);
    // What follows the lead digits starts with a byte that is not a digit, and
    // reads the same after a number that it ends as from between numbers.
    const std::span<const char> rest = piece.subspan(static_cast<std::size_t>(survey.lead_digits));
    piece_boundary at;
    window_pass pass(rest.size());
    read_piece(
        at, rest, survey.lead_digits, pass, [&survey](std::int64_t) { ++survey.numbers; },
        [&survey, &pass] { survey.numbers += pass.job.count; });
    survey.reading = at.reading;
    survey.negative = at.negative;
    survey.magnitude = at.magnitude;
    survey.offset = at.token_offset;
    return survey;
}

piece_boundary after_piece(const piece_boundary& before, const piece_survey& piece, bool last)
{
    check_boundary("after_piece", before);
    check_survey("after_piece", piece);
    piece_boundary after = before;
    after.offset = offset_after("after_piece", before.offset, piece.size);
    if (after.reading != piece_reading::stopped && piece.size != 0) {
        if (piece.lead_digits != 0) {
            // The lead digits go on the number before, or start one, after
            // a sign or without.
            if (after.reading != piece_reading::digits) {
                after.negative = after.reading == piece_reading::sign && before.negative;
                after.magnitude = 0;
            }
            after.reading = piece_reading::digits;
            after.magnitude = after.magnitude * power_of_ten(piece.lead_digits) + piece.lead_value;
        }
        if (piece.lead_digits != piece.size) {
            // A byte that is not a digit: it ends a number in digits, and
            // stops the run after a sign.
            if (after.reading == piece_reading::sign) {
                after.reading = piece_reading::stopped;
                return after;
            }
            if (after.reading == piece_reading::digits)
                ++after.lines;
            after.lines += piece.numbers;
            after.reading = piece.reading;
            after.negative = piece.negative;
            after.magnitude = piece.magnitude;
            after.token_offset = before.offset + piece.offset;
        }
    }
    if (last)
        end_input(after, [&after](std::int64_t) { ++after.lines; });
    return after;
}

piece_lines spell_piece(std::span<const char> piece, const piece_boundary& before, bool last,
                        const write_function& write)
{
    check_boundary("spell_piece", before);
    offset_after("spell_piece", before.offset, piece.size());
    if (before.reading == piece_reading::stopped)
        return {0, 0};
    piece_boundary at = before;
    window_pass pass(piece.size());
    piece_writer writer(pass.job, before.lines, write);
    const auto line = [&writer](std::int64_t value) { writer.line(value); };
    read_piece(at, piece, before.offset, pass, line, [&writer] { writer.window(); });
    if (last)
        end_input(at, line);
    return writer.finish();
}

}  // namespace kuti
