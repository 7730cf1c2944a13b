// The program's whole run on the process's standard streams, for the entry
// function and for anything else that runs the program in-process. Part of
// the program, not of the library.
#pragma once

#include <span>

namespace kuti {

// Runs kuti with `arguments`, those that follow the program's name: reads the
// named files or standard input, writes the lines on standard output and the
// messages on standard error, and returns the exit status (0, 1 or 2; see
// `kuti --help`).
int run_program(std::span<const char* const> arguments);

}  // namespace kuti
