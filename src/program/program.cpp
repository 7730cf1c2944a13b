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
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "program.hpp"
#include "program_run.hpp"
#include "platform.hpp"
#include "stream_speller.hpp"

namespace {

constexpr int status_failed = 1;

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

// The native side of a run: the engine spells each input, on as many
// threads as asked for and the process has cores, and the platform layer
// reads the files and the standard streams. `threads` 0 means as many as the
// process has cores, and more than that count as many: threads beyond the
// cores would only wait for one another, each turn of the chunks waiting
// for a thread that has no core.
class native_host final : public kuti::program_host {
public:
    native_host(unsigned thread_count, bool strict_tokens)
        : threads(thread_count), strict(strict_tokens)
    {
    }

    kuti::input_outcome spell_standard_input() override
    {
        const bool regular = kuti::standard_input_is_regular_file();
        reads_by_position by_position(kuti::standard_input_descriptor, regular);
        return engine().spell(kuti::read_standard_input, kind_of(regular),
                              kuti::standard_input_ready, by_position.reader());
    }

    kuti::input_outcome spell_file(const std::string& name) override
    {
        kuti::input_file file = kuti::open_input_file(name.c_str());
        if (file.descriptor < 0)
            return {ending::read_error, file.error};
        reads_by_position by_position(file.descriptor, file.regular);
        const kuti::input_outcome outcome = engine().spell(
            [&file](std::span<char> buffer) { return kuti::read_input_file(file, buffer); },
            kind_of(file.regular), [&file] { return kuti::input_file_ready(file); },
            by_position.reader());
        kuti::close_input_file(file);
        return outcome;
    }

    int flush() override { return engine().flush(); }

    int write_output(std::string_view text) override { return kuti::write_standard_output(text); }

    void write_error(std::string_view text) override { kuti::write_standard_error(text); }

private:
    // The engine, made when the run first spells or flushes: --help,
    // --version and a usage error start no thread.
    kuti::stream_speller& engine()
    {
        if (!speller) {
            const unsigned cores = kuti::usable_cores();
            speller.emplace(
                kuti::write_standard_output,
                kuti::stream_options{.threads = threads != 0 ? std::min(threads, cores) : cores,
                                     .read_on_for_token = strict});
        }
        return *speller;
    }

    unsigned threads;
    bool strict;
    std::optional<kuti::stream_speller> speller;
};

int run(std::span<const char* const> arguments)
{
    const kuti::command_line line = kuti::parse_command_line(arguments);
    native_host host(line.threads, line.strict);
    return kuti::run_on_host(host, line);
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
