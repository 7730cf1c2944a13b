// The program kuti, apart from its entry function: reads signed decimal
// integers from the files named on its command line, one after another, or
// from standard input, and writes each as a numbered line spelt in kuti,
// lakh, hajar and shata.
//
// Exit status: 0 when all went well, 1 when a file could not be read, a read
// or write failed or memory ran out, 2 for a usage error, 3 when --strict
// met a token that is not a number.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "program.hpp"
#include "platform.hpp"
#include "quote.h"
#include "stream_speller.hpp"

namespace {

constexpr int status_failed = 1;
constexpr int status_usage = 2;
constexpr int status_not_a_number = 3;

// "kuti: <what>: <reason>" on standard error.
void report_error(std::string_view what, int error)
{
    std::string line = "kuti: ";
    line += what;
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    kuti::write_standard_error(line);
}

// A failed write ends the run at once: nothing more can reach the reader.
int write_failed(int error)
{
    report_error("write error", error);
    return status_failed;
}

// Writes `text` on standard output, for --help and --version.
int print(std::string_view text)
{
    if (const int error = kuti::write_standard_output(text); error != 0)
        return write_failed(error);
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

kuti::input_kind kind_of(bool regular_file)
{
    return regular_file ? kuti::input_kind::regular_file : kuti::input_kind::may_wait;
}

// Reads by position of the regular file `descriptor`, from where its next
// read would read; none where the platform has no such reads. They move the
// file's own position on to the end of what they read once `this` goes, as
// plain reads would have: a script that reads on from the same standard
// input after kuti finds it where kuti left it.
class reads_by_position {
public:
    reads_by_position(int file, bool regular_file)
        : descriptor(file), positional(regular_file && kuti::read_position(file, start, size))
    {
    }
    ~reads_by_position()
    {
        if (const std::uint64_t read = furthest.load(); read != 0)
            kuti::set_read_position(descriptor, start + read);
    }
    reads_by_position(const reads_by_position&) = delete;
    reads_by_position& operator=(const reads_by_position&) = delete;

    // None where the file has no reads by position; its size is that of the
    // file beyond where its reads begin, as it stands now: only a guide, for
    // a file may grow or shrink while it is read.
    kuti::file_by_position reader()
    {
        if (!positional)
            return {};
        return {[this](std::span<char> buffer, std::uint64_t offset) {
                    const kuti::io_result got = kuti::read_at(descriptor, buffer, start + offset);
                    const std::uint64_t end = offset + got.bytes;
                    std::uint64_t before = furthest.load(std::memory_order_relaxed);
                    while (end > before && !furthest.compare_exchange_weak(before, end)) {
                    }
                    return got;
                },
                size > start ? size - start : 0};
    }

private:
    int descriptor;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    bool positional;
    std::atomic<std::uint64_t> furthest = 0;  // the end of the bytes read, from `start`
};

// Spells one input: standard input for "-", otherwise the file of that name.
// Standard input named again after its end reads as empty, as at its end; a
// file that cannot be opened counts as a read error.
kuti::input_outcome spell_input(kuti::stream_speller& speller, const std::string& name,
                                bool& standard_input_ended)
{
    if (name == "-") {
        if (standard_input_ended)
            return {ending::end_of_input, 0};
        standard_input_ended = true;
        const bool regular = kuti::standard_input_is_regular_file();
        reads_by_position by_position(kuti::standard_input_descriptor, regular);
        return speller.spell(kuti::read_standard_input, kind_of(regular),
                             kuti::standard_input_ready, by_position.reader());
    }
    // Opening a FIFO waits for its writer: the lines so far go out first.
    if (const int error = speller.flush(); error != 0)
        return {ending::write_error, error};
    kuti::input_file file = kuti::open_input_file(name.c_str());
    if (file.descriptor < 0)
        return {ending::read_error, file.error};
    reads_by_position by_position(file.descriptor, file.regular);
    const kuti::input_outcome outcome = speller.spell(
        [&file](std::span<char> buffer) { return kuti::read_input_file(file, buffer); },
        kind_of(file.regular), [&file] { return kuti::input_file_ready(file); },
        by_position.reader());
    kuti::close_input_file(file);
    return outcome;
}

// Spells the inputs in turn as one run, with labels going on from one to the
// next. A file that fails is reported and the run goes on with the next; a
// token that is not a number ends the run, and later files are not opened:
// quietly, or with `strict` as an error, after the lines before it.
// `threads` 0 means as many as the process has cores, and more than that
// count as many: threads beyond the cores would only wait for one another,
// each turn of the chunks waiting for a thread that has no core.
int spell_inputs(const std::vector<std::string>& inputs, unsigned threads, bool strict)
{
    const unsigned cores = kuti::usable_cores();
    kuti::stream_speller speller(
        kuti::write_standard_output,
        {.threads = threads != 0 ? std::min(threads, cores) : cores, .read_on_for_token = strict});
    int status = 0;
    bool standard_input_ended = false;
    for (const std::string& name : inputs) {
        const kuti::input_outcome outcome = spell_input(speller, name, standard_input_ended);
        if (outcome.end == ending::not_a_number) {
            if (!strict)
                break;
            if (const int error = speller.flush(); error != 0)
                return write_failed(error);
            kuti::write_standard_error(not_a_number_message(name, outcome.token));
            return status_not_a_number;
        }
        if (outcome.end == ending::write_error)
            return write_failed(outcome.error);
        if (outcome.end == ending::read_error) {
            // The message follows the lines of the numbers before it.
            if (const int error = speller.flush(); error != 0)
                return write_failed(error);
            report_error(name == "-" ? "read error" : kuti::quoted(name), outcome.error);
            status = status_failed;
        }
    }
    if (const int error = speller.flush(); error != 0)
        return write_failed(error);
    return status;
}

int run(std::span<const char* const> arguments)
{
    const kuti::command_line line = kuti::parse_command_line(arguments);
    switch (line.what) {
    case kuti::command_line::action::show_help:
        return print(kuti::usage_text());
    case kuti::command_line::action::show_version:
        return print(kuti::version_text());
    case kuti::command_line::action::usage_error:
        kuti::write_standard_error(kuti::usage_error_text(line));
        return status_usage;
    case kuti::command_line::action::spell:
        break;
    }
    return spell_inputs(line.inputs, line.threads, line.strict);
}

// Whether memory can be had for the run to start, asked without throwing.
// Before main, the C++ run-time sets aside from the heap its reserve for the
// exceptions thrown when memory is exhausted (libstdc++: some 72 KiB); where
// it could not, it runs without, and the first std::bad_alloc cannot be
// made at all: std::terminate, status 134. So the run first asks for a
// block larger than that reserve, in the same heap (below the size from
// which malloc maps a block of its own), and frees it. Had the reserve
// failed, this fails too: memory only ran shorter since. Where it succeeds
// the reserve is there, and every later std::bad_alloc reaches the handler
// below.
//
// With malloc itself: libstdc++'s operator new(size, std::nothrow) calls the
// throwing form and catches, which throws as well. The block's address goes
// through a volatile, lest the compiler leave out a block never used.
bool memory_to_start()
{
    constexpr std::size_t probe_size = 120 * 1024;
    static void* volatile probe = nullptr;
    probe = std::malloc(probe_size);
    if (probe == nullptr)
        return false;
    std::free(probe);
    probe = nullptr;
    return true;
}

int memory_exhausted()
{
    kuti::write_standard_error("kuti: memory exhausted\n");
    return status_failed;
}

}  // namespace

int kuti::run_program(std::span<const char* const> arguments)
{
    if (!memory_to_start())
        return memory_exhausted();
    try {
        return run(arguments);
    } catch (const std::bad_alloc&) {
        // Fewer threads were tried first; this is the calling thread's own
        // memory. The lines spelt so far are written by now.
        return memory_exhausted();
    }
}
