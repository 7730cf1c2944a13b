// The program's command line, `kuti [OPTION]... [FILE]...`, and the texts it
// prints about itself. Part of the program, not of the library.
#pragma once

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
        usage_error,   // `bad_option` is no option kuti knows
    };
    action what = action::spell;
    // The files to read in turn, "-" for standard input; standard input alone
    // when the command line names none.
    std::vector<std::string> inputs;
    std::string bad_option;
};

// Reads the arguments that follow the program's name. Options may stand
// anywhere before "--", which ends them; "-" is an operand. The first of
// --help, --version and an unknown option decides, and the rest of the
// command line is not looked at.
command_line parse_command_line(std::span<const char* const> arguments);

// What --help prints: how to call kuti, its options and its exit statuses.
std::string usage_text();

// What --version prints: "kuti" and the project's version, on one line.
std::string version_text();

// What kuti prints on standard error for the unknown option `option`.
std::string usage_error_text(std::string_view option);

}  // namespace kuti
