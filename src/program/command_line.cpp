// The command line of a Unix filter, in the manner of cat and nl: file
// operands with "-" for standard input, --help, --version, -T/--threads,
// --strict and "--".
#include "command_line.hpp"

#include <charconv>

namespace kuti {
namespace {

// N of -T N: decimal digits alone, within the range of unsigned.
bool read_thread_count(std::string_view text, unsigned& threads)
{
    const char* const end = text.data() + text.size();
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [stop, error] = std::from_chars(text.data(), end, threads);
    return error == std::errc() && stop == end;
}

}  // namespace

command_line parse_command_line(std::span<const char* const> arguments)
{
    command_line line;
    bool options_ended = false;
    const auto usage_error = [&line](std::string_view option, command_line::usage_problem problem,
                                     std::string_view value) {
        line.what = command_line::action::usage_error;
        line.bad_option = option;
        line.problem = problem;
        line.bad_value = value;
        line.inputs.clear();  // nothing is read
        return line;
    };
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // -T N, -TN, --threads=N, --threads N.
        const bool short_threads = !options_ended && argument.starts_with("-T");
        const bool long_threads =
            !options_ended && (argument == "--threads" || argument.starts_with("--threads="));
        if (short_threads || long_threads) {
            const std::string_view option = short_threads ? "-T" : "--threads";
            std::string_view value = argument.substr(option.size());
            if (long_threads && !value.empty())
                value.remove_prefix(1);  // the '='
            else if (value.empty() && argument.size() == option.size()) {
                if (at + 1 == arguments.size())
                    return usage_error(option, command_line::usage_problem::missing_value, "");
                value = arguments[++at];
            }
            if (!read_thread_count(value, line.threads))
                return usage_error(option, command_line::usage_problem::bad_value, value);
            continue;
        }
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
        if (argument == "--strict") {
            line.strict = true;
            continue;
        }
        if (argument == "--help") {
            line.what = command_line::action::show_help;
        } else if (argument == "--version") {
            line.what = command_line::action::show_version;
        } else {
            return usage_error(argument, command_line::usage_problem::unknown_option, "");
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
           "  -T, --threads=N  spell on N threads (N >= 1); 0, the default, for as\n"
           "                     many as the cores kuti may use (its CPU affinity and,\n"
           "                     on Linux, its control group's CPU quota)\n"
           "      --strict     a token that is not a number is an error: report\n"
           "                     where it starts and what it is, and exit with 3;\n"
           "                     without it, such a token quietly ends the run\n"
           "      --help       display this help and exit\n"
           "      --version    output version information and exit\n"
           "\n"
           "Exit status: 0 if all went well, 1 if a file could not be read, a write\n"
           "failed or memory ran out, 2 for a usage error (an unrecognized option,\n"
           "or a bad N), 3 if --strict met a token that is not a number.\n";
}

std::string version_text()
{
    return std::string("kuti ") + KUTI_VERSION + "\n";
}

std::string usage_error_text(const command_line& line)
{
    std::string text = "kuti: ";
    switch (line.problem) {
    case command_line::usage_problem::unknown_option:
        text += "unrecognized option '" + line.bad_option + "'";
        break;
    case command_line::usage_problem::missing_value:
        text += "option '" + line.bad_option + "' requires an argument";
        break;
    case command_line::usage_problem::bad_value:
        text += "invalid number of threads '" + line.bad_value + "' for '" + line.bad_option + "'";
        break;
    }
    text += "\nTry 'kuti --help' for more information.\n";
    return text;
}

}  // namespace kuti
