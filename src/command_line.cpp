// The command line of a Unix filter, in the manner of cat and nl: file
// operands with "-" for standard input, --help, --version and "--".
#include "command_line.hpp"

namespace kuti {

command_line parse_command_line(std::span<const char* const> arguments)
{
    command_line line;
    bool options_ended = false;
    for (const std::string_view argument : arguments) {
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        // "-" names standard input; anything else starting with '-' before
        // "--" is an option, even after a file, as GNU tools take them.
        const bool option = !options_ended && argument.size() > 1 && argument.front() == '-';
        if (!option) {
            line.inputs.emplace_back(argument);
            continue;
        }
        if (argument == "--help") {
            line.what = command_line::action::show_help;
        } else if (argument == "--version") {
            line.what = command_line::action::show_version;
        } else {
            line.what = command_line::action::usage_error;
            line.bad_option = argument;
        }
        line.inputs.clear();  // nothing is read
        return line;
    }
    if (line.inputs.empty())
        line.inputs.emplace_back("-");
    return line;
}

std::string usage_text()
{
    return "Usage: kuti [OPTION]... [FILE]...\n"
           "Spell the signed decimal integers in the FILEs, read in turn, as numbered\n"
           "lines in kuti (10^7), lakh (10^5), hajar (10^3) and shata (100).\n"
           "\n"
           "With no FILE, or when FILE is -, read standard input.\n"
           "\n"
           "      --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "Exit status: 0 if all went well, 1 if a file could not be read or a\n"
           "write failed, 2 for an unrecognized option.\n";
}

std::string version_text()
{
    return std::string("kuti ") + KUTI_VERSION + "\n";
}

std::string usage_error_text(std::string_view option)
{
    std::string text = "kuti: unrecognized option '";
    text += option;
    text += "'\nTry 'kuti --help' for more information.\n";
    return text;
}

}  // namespace kuti
