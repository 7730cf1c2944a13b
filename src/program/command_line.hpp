// The program's command line, `kuti [OPTION]... [FILE]...`, and the texts it
// prints about itself. Part of the program, not of the library.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kuti {

// What the arguments ask for.
struct command_line {
    enum class action {
        spell,         // spell the numbers of `inputs`, one after another
        show_help,     // --help
        show_version,  // --version
        usage_error,   // `bad_option` is wrong: see `problem`
    };
    enum class usage_problem {
        unknown_option,    // no option kuti knows
        ambiguous_option,  // the start of several long options: `candidates`
        missing_value,     // -T or --threads at the end, with no N
        unwanted_value,    // --help=x: a value for an option that takes none
        bad_value,         // `bad_value` is no number of threads
    };
    action what = action::spell;
    // The files to read in turn, "-" for standard input; standard input alone
    // when the command line names none.
    std::vector<std::string> inputs;
    // -T N, --threads=N: the threads to spell with; 0 for as many as the
    // process has cores.
    unsigned threads = 0;
    // --strict: a token that is not a number is an error, not the end.
    bool strict = false;
    std::string bad_option;
    usage_problem problem = usage_problem::unknown_option;
    std::string bad_value;
    // The long options that an ambiguous abbreviation could mean, in full.
    std::vector<std::string> candidates;
};

// The long option that `name`, written after "--" and before any '=', means
// among `names`, as getopt_long finds it: the option of that exact name, or
// the one option whose name starts with it. `options` holds the index of
// each option it could mean: one for a match, several where it is
// ambiguous, none where it means no option (an empty name means none).
struct long_option_match {
    std::vector<std::size_t> options;
};
long_option_match match_long_option(std::string_view name, std::span<const std::string_view> names);

// Reads the arguments that follow the program's name. Options may stand
// anywhere before "--", which ends them; "-" is an operand. A long option
// may be cut to any start of its name that no other long option shares
// (--th for --threads), as getopt_long takes them. -h is --help. -T takes
// its N in the same argument (-T4) or the next (-T 4), --threads after '='
// or in the next argument; the last one given counts. The first of --help,
// --version and a usage error decides, and the rest of the command line is
// not looked at.
command_line parse_command_line(std::span<const char* const> arguments);

// What --help prints: how to call kuti, its options and its exit statuses.
std::string usage_text();

// What --version prints: "kuti" and the project's version, on one line.
std::string version_text();

// What kuti prints on standard error for the usage error of `line`: the
// option and the value named in it shown as the library shows outside bytes
// (quote.h), every control byte and byte outside ASCII as \xNN.
std::string usage_error_text(const command_line& line);

}  // namespace kuti
