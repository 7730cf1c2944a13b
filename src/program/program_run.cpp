// The rules of the program's run over its inputs, for every system it runs
// on: which input is read when, when the lines so far go out, and what is
// said and returned when something goes wrong.
#include "program_run.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "quote.h"

namespace {

constexpr int status_failed = 1;
constexpr int status_usage = 2;
constexpr int status_not_a_number = 3;

// "kuti: <what>: <reason>" on standard error.
void report_error(kuti::program_host& host, std::string_view what, int error)
{
    std::string line = "kuti: ";
    line += what;
    line += ": ";
    line += kuti::reason_text(error);
    line += '\n';
    host.write_error(line);
}

// A failed write ends the run at once: nothing more can reach the reader.
int write_failed(kuti::program_host& host, int error)
{
    report_error(host, "write error", error);
    return status_failed;
}

// Writes `text` on standard output, for --help and --version.
int print(kuti::program_host& host, std::string_view text)
{
    if (const int error = host.write_output(text); error != 0)
        return write_failed(host, error);
    return 0;
}

// How a message names an input: "standard input" for "-", otherwise the
// file's name, its bytes shown as the library shows every outside byte.
std::string input_name(const std::string& name)
{
    return name == "-" ? "standard input" : kuti::quoted(name);
}

// --strict's message for a token that is not a number: "kuti: <input>: "
// and the library's words for it (quote.h), the token's bytes shown as the
// library shows them, so that a terminal never receives a control byte and
// the text between the quotes reads back to the bytes.
std::string not_a_number_message(const std::string& name, const kuti::bad_token& token)
{
    std::string line = "kuti: ";
    line += input_name(name);
    line += ": ";
    line += kuti::not_a_number_text(token.offset, token.text());
    line += '\n';
    return line;
}

using ending = kuti::input_outcome::ending;

// Spells one input: standard input for "-", otherwise the file of that name.
// Standard input named again after its end reads as empty, as at its end.
kuti::input_outcome spell_input(kuti::program_host& host, const std::string& name,
                                bool& standard_input_ended)
{
    if (name == "-") {
        if (standard_input_ended)
            return {ending::end_of_input, 0};
        standard_input_ended = true;
        return host.spell_standard_input();
    }
    // Opening a FIFO waits for its writer: the lines so far go out first.
    if (const int error = host.flush(); error != 0)
        return {ending::write_error, error};
    return host.spell_file(name);
}

// Spells the inputs in turn as one run. A file that fails is reported and
// the run goes on with the next; a token that is not a number ends the run,
// and later files are not opened: quietly, or with `strict` as an error,
// after the lines before it.
int spell_inputs(kuti::program_host& host, const std::vector<std::string>& inputs, bool strict)
{
    int status = 0;
    bool standard_input_ended = false;
    for (const std::string& name : inputs) {
        const kuti::input_outcome outcome = spell_input(host, name, standard_input_ended);
        if (outcome.end == ending::not_a_number) {
            if (!strict)
                break;
            if (const int error = host.flush(); error != 0)
                return write_failed(host, error);
            host.write_error(not_a_number_message(name, outcome.token));
            return status_not_a_number;
        }
        if (outcome.end == ending::write_error)
            return write_failed(host, outcome.error);
        if (outcome.end == ending::read_error) {
            // The message follows the lines of the numbers before it.
            if (const int error = host.flush(); error != 0)
                return write_failed(host, error);
            report_error(host, name == "-" ? "read error" : kuti::quoted(name), outcome.error);
            status = status_failed;
        }
    }
    if (const int error = host.flush(); error != 0)
        return write_failed(host, error);
    return status;
}

}  // namespace

int kuti::run_on_host(program_host& host, const command_line& line, std::string_view help_note)
{
    switch (line.what) {
    case command_line::action::show_help:
        return print(host, usage_text() + std::string(help_note));
    case command_line::action::show_version:
        return print(host, version_text());
    case command_line::action::usage_error:
        host.write_error(usage_error_text(line));
        return status_usage;
    case command_line::action::spell:
        break;
    }
    return spell_inputs(host, line.inputs, line.strict);
}

const char* kuti::glibc_words_where_wasi_differs(int error)
{
    switch (error) {
    case EBUSY:
        return "Device or resource busy";
#if defined(EDQUOT)  // not on Windows
    case EDQUOT:
        return "Disk quota exceeded";
#endif
    case EILSEQ:
        return "Invalid or incomplete multibyte or wide character";
    case EIO:
        return "Input/output error";
    case ELOOP:
        return "Too many levels of symbolic links";
    case EMFILE:
        return "Too many open files";
    case ENAMETOOLONG:
        return "File name too long";
    case ENOMEM:
        return "Cannot allocate memory";
    case ENOTCONN:
        return "Transport endpoint is not connected";
    case ENOTSUP:
        return "Operation not supported";
    case EOVERFLOW:
        return "Value too large for defined data type";
    case ESPIPE:
        return "Illegal seek";
    case ETIMEDOUT:
        return "Connection timed out";
    default:
        return nullptr;
    }
}

std::string kuti::reason_text(int error)
{
#if defined(__wasi__)
    if (const char* words = glibc_words_where_wasi_differs(error))
        return words;
#endif
    return std::strerror(error);
}
