// The rules of the program's run, apart from the system it runs on: the
// command line's dispatch, the inputs spelt in turn as one run, every
// message and every exit status. The native program (program.cpp) and
// npx kuti's module (js/wasm/command_line_wasm.cpp) each give it a
// program_host, which spells an input and reaches the standard streams.
// Part of the program, not of the library.
#pragma once

#include <string>
#include <string_view>

#include "command_line.hpp"
#include "stream_types.hpp"

namespace kuti {

// What a run of the program needs of the system it runs on. The run spells
// its inputs through it one after another, with the labels going on from one
// input to the next, onto one standard output.
class program_host {
public:
    virtual ~program_host() = default;

    // Spells standard input, from where it stands, after the lines so far.
    // Called at most once in a run.
    virtual input_outcome spell_standard_input() = 0;

    // Opens the file `name` and spells it as spell_standard_input() spells
    // standard input, then closes it. A file that cannot be opened ends as a
    // read error with the code of the failed open.
    virtual input_outcome spell_file(const std::string& name) = 0;

    // Writes out the lines spelt so far; returns 0, or the write error, now
    // or from earlier.
    virtual int flush() = 0;

    // Writes all of `text` on standard output, with nothing spelt pending;
    // returns 0 or the write error.
    virtual int write_output(std::string_view text) = 0;

    // Writes `text` on standard error; a failure there has no one to hear of
    // it.
    virtual void write_error(std::string_view text) = 0;
};

// Runs kuti on `host` as the command line `line` (parse_command_line)
// asks, and returns the exit status: 0 when all went well, 1 when a file
// could not be read or a write failed, 2 for a usage error, 3 when --strict
// met a token that is not a number. `help_note` follows the text of --help.
int run_on_host(program_host& host, const command_line& line, std::string_view help_note = {});

// The words of every message for the error code `error`: the C library's
// own, except for the codes a read, an open or a write may meet that the
// WebAssembly module's C library (wasi-libc) words otherwise, which there
// take the words glibc gives them, so that npx kuti says what the program
// says on Linux.
std::string reason_text(int error);

// glibc's words for `error` where wasi-libc's differ; null for every other
// code.
const char* glibc_words_where_wasi_differs(int error);

}  // namespace kuti
