// What the one-thread loop (line_loop.hpp) and the program's engine above it
// say of an input: how its spelling ended, and what its reads may do.
#pragma once

#include "kuti/kuti.hpp"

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
    bad_token token{};  // for not_a_number: where it stopped the input, and its bytes
};

// What an input's reads may do: wait for bytes (a terminal, a pipe), or give
// full blocks at once to the end (a regular file).
enum class input_kind { may_wait, regular_file };

}  // namespace kuti
