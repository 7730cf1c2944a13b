// The stream engine: the loop that reads numbers and writes their lines, for
// one input or for several read in turn as one run.
#pragma once

#include "kuti/kuti.hpp"
#include "output.hpp"

namespace kuti {

// How the spelling of one input ended.
struct input_outcome {
    enum class ending {
        end_of_input,  // nothing but white space was left
        not_a_number,  // a token that is not a number: the run is over
        read_error,    // `error` holds the reader's code
        write_error,   // `error` holds the writer's code; nothing more is written
    };
    ending end;
    int error;
};

// What an input's reads may do: wait for bytes (a terminal, a pipe), or give
// full blocks at once to the end (a regular file).
enum class input_kind { may_wait, regular_file };

// Spells the numbers of one input after another onto one output, as one run:
// the labels go on from one input to the next, and lines are written in large
// blocks.
class stream_speller {
public:
    explicit stream_speller(const write_function& write);

    // Reads numbers with `read` and collects their lines until the input holds
    // no further number. The end of the input ends its last number: nothing
    // of it runs on into the next input. Every line spelt so far is written
    // before each read, which may wait, and before a failed read is reported.
    // `kind` says how the reads behave.
    input_outcome spell(const read_function& read, input_kind kind = input_kind::may_wait);

    // Writes out the lines still pending; returns 0, or the write error, now
    // or from earlier.
    int flush();

private:
    output_buffer out;
    line_label label;  // the last line's label
};

}  // namespace kuti
