// The command line of a Unix filter, in the manner of cat and nl: file
// operands with "-" for standard input, -h/--help, --version, -T/--threads,
// --strict and "--", long options cut short as getopt_long takes them.
#include "command_line.hpp"

#include <array>
#include <charconv>
#include <optional>

#include "quote.h"

namespace kuti {
namespace {

// Ties a row of option_rows to its case in parse_command_line's switch. The order here doesn't
// matter, since rows are found by name and not by id.
enum class option_id { help, threads, strict, version };

// An option, as a row of getopt_long's table.
struct option_row {
    // No argument matches '\0': the parser looks at the second character of a C string that has at
    // least two.
    char short_name;  // '\0' where it has none
    // Held without the leading "--", because the parser strips that before it matches.
    std::string_view long_name;
    // Also decides how text stuck to a short option is read: "-T8" carries the value 8, while
    // "-hx" is an unknown option.
    bool takes_value;
    option_id id;
};

// Every option kuti takes. A new one is a row here and a case in
// parse_command_line's switch.
constexpr std::array option_rows{
    option_row{'h', "help", false, option_id::help},
    option_row{'T', "threads", true, option_id::threads},
    option_row{'\0', "strict", false, option_id::strict},
    option_row{'\0', "version", false, option_id::version},
};

// Keeps the order of option_rows, so that an index found by match_long_option serves for both
// arrays.
constexpr std::array<std::string_view, option_rows.size()> long_names = [] {
    std::array<std::string_view, option_rows.size()> names{};
    for (std::size_t at = 0; at < option_rows.size(); ++at)
        names[at] = option_rows[at].long_name;
    return names;
}();

// N of -T N: decimal digits alone, within the range of unsigned.
bool read_thread_count(std::string_view text, unsigned& threads)
{
    const char* const end = text.data() + text.size();
    // The test for empty text has to come before front(), which needs a character to look at.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [stop, error] = std::from_chars(text.data(), end, threads);
    // Requiring the whole text to be used refuses "4x", though `threads` already holds 4 by then;
    // a number too large for unsigned comes back as an error.
    return error == std::errc() && stop == end;
}

}  // namespace

// Gives the index of the one exact match, or else of every name that starts with `name`: none
// means unknown, several mean ambiguous.
long_option_match match_long_option(std::string_view name, std::span<const std::string_view> names)
{
    long_option_match match;
    // Every name starts with the empty string, so without this test "--=5" would count as a start
    // of them all.
    if (name.empty())
        return match;
    for (std::size_t at = 0; at < names.size(); ++at) {
        // An exact name wins at once and drops the longer names gathered so far; otherwise a name
        // that also begins another could never be given.
        if (names[at] == name)
            return {{at}};
        if (names[at].starts_with(name))
            match.options.push_back(at);
    }
    return match;
}

// Works from left to right and stops at the first help, version or error: "--help --bogus" shows
// the help, "--bogus --help" is an error. A later -T replaces an earlier one. `arguments` must not
// include the program's name, which would be taken for an input.
command_line parse_command_line(std::span<const char* const> arguments)
{
    command_line line;
    bool options_ended = false;
    // Fills in `line` itself and returns a copy, so a caller may also ignore the result and go on
    // adding to `line`.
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
        // Only the first "--" is a marker; a second one is taken as an input's name.
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        // "-" names standard input; anything else starting with '-' before
        // "--" is an option, even after a file, as GNU tools take them.
        if (options_ended || argument.size() < 2 || argument.front() != '-') {
            line.inputs.emplace_back(argument);
            continue;
        }
        const option_row* row = nullptr;
        // The option as messages name it: -c, or --name in full below.
        std::string name(argument.substr(0, 2));
        std::optional<std::string_view> value;
        if (argument.starts_with("--")) {
            // --name, --name=value, or a start of the name alone.
            const std::string_view body = argument.substr(2);
            // Without '=' this is npos, and substr(0, npos) then takes the whole body as the name.
            // "--th=4" gives the name "th", which matches "threads", and the value "4".
            const std::size_t equals = body.find('=');
            const long_option_match match = match_long_option(body.substr(0, equals), long_names);
            if (match.options.empty())
                return usage_error(argument, command_line::usage_problem::unknown_option, "");
            // The present long names all start with different letters, so this is reached only
            // once a new row shares a start with another.
            if (match.options.size() > 1) {
                usage_error(std::string("--").append(body.substr(0, equals)),
                            command_line::usage_problem::ambiguous_option, "");
                for (const std::size_t option : match.options)
                    line.candidates.push_back(std::string("--").append(long_names[option]));
                return line;
            }
            row = &option_rows[match.options.front()];
            // Messages give the full name even when the option was cut short: "--th=x" is reported
            // as "--threads".
            name = std::string("--").append(row->long_name);
            if (equals != std::string_view::npos) {
                if (!row->takes_value)
                    return usage_error(name, command_line::usage_problem::unwanted_value, "");
                // "--threads=" gives an empty value, not a missing one: the next argument is left
                // alone and read_thread_count refuses the empty text.
                value = body.substr(equals + 1);
            }
        } else {
            // -c, or -cVALUE where c takes a value.
            for (const option_row& candidate : option_rows) {
                if (candidate.short_name == argument[1])
                    row = &candidate;
            }
            // Short options can't be joined: "-hT4" is refused as a whole.
            if (row == nullptr || (!row->takes_value && argument.size() > 2))
                return usage_error(argument, command_line::usage_problem::unknown_option, "");
            if (argument.size() > 2)
                value = argument.substr(2);
        }
        if (row->takes_value && !value) {
            if (at + 1 == arguments.size())
                return usage_error(name, command_line::usage_problem::missing_value, "");
            // Stepping `at` keeps the value from being read again as an input. It is taken
            // whatever it looks like, so "-T -h" reports "-h" as a bad number.
            value = arguments[++at];
        }
        switch (row->id) {
        case option_id::help:
            line.what = command_line::action::show_help;
            line.inputs.clear();  // nothing is read
            return line;
        case option_id::version:
            line.what = command_line::action::show_version;
            line.inputs.clear();
            return line;
        case option_id::threads:
            if (!read_thread_count(*value, line.threads))
                return usage_error(name, command_line::usage_problem::bad_value, *value);
            break;
        case option_id::strict:
            line.strict = true;
            break;
        }
    }
    // Checked only after the last argument, so that "-T 4" or "--" alone still reads standard
    // input.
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
           "  -T, --threads=N  spell on N threads (N >= 1), at most one for each core\n"
           "                     kuti may use (its CPU affinity and, on Linux, its\n"
           "                     control group's CPU quota); 0, the default, for one\n"
           "                     on each of those cores\n"
           "      --strict     a token that is not a number is an error: report\n"
           "                     where it starts and what it is, and exit with 3;\n"
           "                     without it, such a token quietly ends the run\n"
           "  -h, --help       display this help and exit\n"
           "      --version    output version information and exit\n"
           "\n"
           "A long option may be cut short to any start that no other one shares.\n"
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
    // The option and the value as the user gave them, their bytes shown as
    // the library shows every outside byte: a control byte on the command
    // line never reaches the terminal.
    const std::string option = quoted(line.bad_option);
    std::string text = "kuti: ";
    switch (line.problem) {
    case command_line::usage_problem::unknown_option:
        text += "unrecognized option '" + option + "'";
        break;
    case command_line::usage_problem::ambiguous_option:
        text += "option '" + option + "' is ambiguous; possibilities:";
        for (const std::string& candidate : line.candidates)
            text += " '" + candidate + "'";
        break;
    case command_line::usage_problem::missing_value:
        text += "option '" + option + "' requires an argument";
        break;
    case command_line::usage_problem::unwanted_value:
        text += "option '" + option + "' doesn't allow an argument";
        break;
    case command_line::usage_problem::bad_value:
        text += "invalid number of threads '" + quoted(line.bad_value) + "' for '" + option + "'";
        break;
    }
    text += "\nTry 'kuti --help' for more information.\n";
    return text;
}

}  // namespace kuti
