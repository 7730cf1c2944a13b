// The one-thread loop, and the library's spell_stream, which runs it.
#include "line_loop.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "input.hpp"
#include "units.hpp"

namespace kuti {

namespace {

// The usual numbers of the block read (see read_usual_number) and their
// lines, while the output block has room, with the places in the input and
// the output in registers: through memory, every byte of a line written
// would make them loaded again, as the byte might be one of them.
void take_usual_numbers(input_buffer& in, output_buffer& out, line_label& label)
{
    const char* const last_place = in.last_usual_place();
    if (last_place == nullptr)
        return;
    const char* at = in.unread().data();
    char* to = out.line_start();
    char* const last_line = out.last_line_room();
    decimal_value value;
    while (at <= last_place && to <= last_line) {
        // As many numbers as surely fit both ways, counted down: fewer
        // comparisons a number than checking both places each time.
        std::size_t numbers =
            std::min(static_cast<std::size_t>(last_place - at) / detail::usual_number_most + 1,
                     static_cast<std::size_t>(last_line - to) / output_buffer::longest_line + 1);
        for (; numbers != 0; --numbers) {
            const char* const after = detail::read_usual_number(at, value);
            if (after == nullptr) {
                in.skip_to(at);
                out.line_end(to);
                return;
            }
            at = after;
            to = label.put_next(to);
            to = spell_decimal_line(value, to);
        }
    }
    in.skip_to(at);
    out.line_end(to);
}

}  // namespace

input_outcome spell_line_by_line(const read_function& read, input_kind kind, output_buffer& out,
                                 line_label& label, bool read_on_for_token)
{
    // A read that may wait, for a person or a slow pipe, comes after every
    // line spelt so far is written out: each line shows as soon as its
    // number is complete. After a failed write the input ends here, unread.
    const read_function write_out_then_read = [&out, &read](std::span<char> block) {
        if (out.write_out() != 0)
            return io_result{0, 0};
        return read(block);
    };
    input_buffer in(kind == input_kind::may_wait ? write_out_then_read : read);
    std::int64_t value = 0;
    input_buffer::found found = input_buffer::found::number;
    for (;;) {
        take_usual_numbers(in, out, label);
        if (out.error != 0)
            break;
        // One number the general way, and a new block of input or output
        // where either was at its end.
        found = in.next_number(value);
        if (found != input_buffer::found::number || out.error != 0)
            break;
        out.line_end(put_line(out.line_start(), label, value));
    }
    // A read error after the token, while its bytes are read, ends nothing:
    // the token ended the input before.
    const int read_error = in.error;
    bad_token token{};
    if (found == input_buffer::found::not_a_number && read_error == 0 && out.error == 0)
        token = in.token(read_on_for_token);
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    if (read_error != 0) {
        // The lines before the failed read are out before it is reported.
        if (out.write_out() != 0)
            return {input_outcome::ending::write_error, out.error};
        return {input_outcome::ending::read_error, read_error};
    }
    if (found == input_buffer::found::not_a_number)
        return {input_outcome::ending::not_a_number, 0, token};
    return {input_outcome::ending::end_of_input, 0};
}

// The library's calls: the one-thread loop, which calls `read` and `write`
// on the caller's thread alone.
namespace {

stream_report spell_reporting(const read_function& read, const write_function& write,
                              bool read_on_for_token)
{
    output_buffer out(write);
    line_label label;
    input_outcome outcome{};
    try {
        outcome = spell_line_by_line(read, input_kind::may_wait, out, label, read_on_for_token);
    } catch (...) {
        out.write_out_without_throwing();
        throw;
    }
    if (const int error = out.write_out(); error != 0)
        return {stream_report::ending::write_error, error, {}};
    switch (outcome.end) {
    case input_outcome::ending::read_error:
        return {stream_report::ending::read_error, outcome.error, {}};
    case input_outcome::ending::write_error:
        return {stream_report::ending::write_error, outcome.error, {}};
    case input_outcome::ending::not_a_number:
        return {stream_report::ending::not_a_number, 0, outcome.token};
    case input_outcome::ending::end_of_input:
        break;
    }
    return {stream_report::ending::end_of_input, 0, {}};
}

}  // namespace

stream_report spell_stream_report(const read_function& read, const write_function& write)
{
    return spell_reporting(read, write, true);
}

run_outcome spell_stream(const read_function& read, const write_function& write)
{
    // The run ends where the token starts: nothing after it is read.
    const stream_report report = spell_reporting(read, write, false);
    switch (report.end) {
    case stream_report::ending::read_error:
        return {run_outcome::ending::read_error, report.error};
    case stream_report::ending::write_error:
        return {run_outcome::ending::write_error, report.error};
    case stream_report::ending::end_of_input:
    case stream_report::ending::not_a_number:
        break;
    }
    return {run_outcome::ending::finished, 0};
}

}  // namespace kuti
