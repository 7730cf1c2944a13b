// The reading loop: one number at a time from the input, one line for each,
// with its label, the kuti split and the units below one kuti; or, for a
// large regular file and more than one thread, the pipeline of parallel.hpp.
#include "stream.hpp"

#include <cstdint>

#include "input.hpp"
#include "parallel.hpp"
#include "units.hpp"

namespace kuti {

stream_speller::stream_speller(const write_function& write, const stream_options& chosen)
    : options(chosen), out(write)
{
    if (options.threads > 1) {
        threads = std::make_unique<pipeline>(write, options.threads, options.chunk_size);
        out.write_through(*threads);
    }
}

stream_speller::~stream_speller() = default;

input_outcome stream_speller::spell(const read_function& read, input_kind kind)
{
    if (threads == nullptr || kind != input_kind::regular_file)
        return spell_one_by_one(read);
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    chunk_source source(read, options.chunk_size);
    // An input of one chunk or less gains nothing from the workers.
    if (source.read_first())
        return spell_one_by_one(source.replay());
    out.flush();  // the lines of earlier inputs go first
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    const input_outcome outcome = threads->spell_in_chunks(source, label);
    if (outcome.end == input_outcome::ending::write_error)
        out.error = outcome.error;
    return outcome;
}

// One number at a time on this thread: every input that is not spelt in
// chunks.
input_outcome stream_speller::spell_one_by_one(const read_function& read)
{
    input_buffer in(read, out);
    std::int64_t value = 0;
    input_buffer::found found = input_buffer::found::number;
    while (out.error == 0 && (found = in.next_number(value)) == input_buffer::found::number) {
        char* line = out.line_start();
        label.advance();
        line = put(line, label);
        line = spell_value(value, line);
        line = put(line, '\n');
        out.line_end(line);
    }
    if (out.error != 0)
        return {input_outcome::ending::write_error, out.error};
    if (in.error != 0) {
        // The lines before the failed read are out before it is reported.
        if (flush() != 0)
            return {input_outcome::ending::write_error, out.error};
        return {input_outcome::ending::read_error, in.error};
    }
    if (found == input_buffer::found::not_a_number)
        return {input_outcome::ending::not_a_number, 0};
    return {input_outcome::ending::end_of_input, 0};
}

int stream_speller::flush()
{
    out.write_out();
    return out.error;
}

run_outcome spell_stream(const read_function& read, const write_function& write)
{
    stream_speller speller(write);
    const input_outcome outcome = speller.spell(read);
    if (const int error = speller.flush(); error != 0)
        return {run_outcome::ending::write_error, error};
    switch (outcome.end) {
    case input_outcome::ending::read_error:
        return {run_outcome::ending::read_error, outcome.error};
    case input_outcome::ending::write_error:
        return {run_outcome::ending::write_error, outcome.error};
    case input_outcome::ending::end_of_input:
    case input_outcome::ending::not_a_number:
        break;
    }
    return {run_outcome::ending::finished, 0};
}

}  // namespace kuti
