// The WebAssembly module of npx kuti, kuti-cli.wasm: the program's own run
// (src/program/program_run.hpp), with its parser, its texts, its rules for
// the inputs and every message and exit status, spelling each input with the
// library's one-thread loop. It reads the files and writes the standard
// streams through the functions that bin/kuti.mjs gives it, each input a
// handle: standard input is handle 0. A module apart from kuti.wasm, which
// browsers load and which needs none of it.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "kuti_wasm_numbers.hpp"
#include "line_loop.hpp"
#include "output.hpp"
#include "program_run.hpp"

#define KUTI_WASM_EXPORT(name) extern "C" __attribute__((export_name(name)))
#define KUTI_WASM_IMPORT(name) __attribute__((import_module("kuti"), import_name(name)))

// JavaScript gives the module the codes of its C library: numbers.json must
// hold wasi-libc's.
#define KUTI_CHECK_ERROR(name, code) static_assert(name == (code), "numbers.json's code of " #name);
KUTI_WASM_ERRORS(KUTI_CHECK_ERROR)
#undef KUTI_CHECK_ERROR

extern "C" {

// Opens the file of the `size` bytes of its name at `name` for reading:
// returns its handle, or the error's code negated.
KUTI_WASM_IMPORT("open") int kuti_host_open(const char* name, std::size_t size);

// 1 when the input `handle` is a regular file, whose reads never wait.
KUTI_WASM_IMPORT("regular_file") int kuti_host_regular_file(int handle);

// Reads at most `size` bytes of the input `handle` into `buffer`: returns
// how many, 0 at its end, or the error's code negated.
KUTI_WASM_IMPORT("read") int kuti_host_read(int handle, char* buffer, std::size_t size);

// Closes the file `handle` that open gave.
KUTI_WASM_IMPORT("close") void kuti_host_close(int handle);

// Writes all of the `size` bytes at `bytes` on standard output: returns 0
// or the error's code.
KUTI_WASM_IMPORT("write_output") int kuti_host_write_output(const char* bytes, std::size_t size);

// Writes the `size` bytes at `bytes` on standard error.
KUTI_WASM_IMPORT("write_error") void kuti_host_write_error(const char* bytes, std::size_t size);
}

namespace {

constexpr int standard_input_handle = 0;

// What --help adds for npx kuti, which spells on one thread.
constexpr std::string_view one_thread_note = R"(
npx kuti, kuti on Node.js, checks -T N as above and spells on one thread,
whatever N is.
)";

int write_lines(std::span<const char> bytes)
{
    return kuti_host_write_output(bytes.data(), bytes.size());
}

// The module's side of a run: each input spelt by the one-thread loop, with
// one label and one output buffer for the whole run, so that the labels go
// on from one input to the next as the program's engine keeps them.
class module_host final : public kuti::program_host {
public:
    explicit module_host(bool strict_tokens) : strict(strict_tokens), out(write_lines) {}

    kuti::input_outcome spell_standard_input() override { return spell(standard_input_handle); }

    kuti::input_outcome spell_file(const std::string& name) override
    {
        const int handle = kuti_host_open(name.data(), name.size());
        if (handle < 0)
            return {kuti::input_outcome::ending::read_error, -handle};
        const kuti::input_outcome outcome = spell(handle);
        kuti_host_close(handle);
        return outcome;
    }

    int flush() override { return out.write_out(); }

    int write_output(std::string_view text) override
    {
        return kuti_host_write_output(text.data(), text.size());
    }

    void write_error(std::string_view text) override
    {
        kuti_host_write_error(text.data(), text.size());
    }

private:
    kuti::input_outcome spell(int handle)
    {
        const kuti::input_kind kind = kuti_host_regular_file(handle) != 0
                                          ? kuti::input_kind::regular_file
                                          : kuti::input_kind::may_wait;
        const kuti::read_function read = [handle](std::span<char> buffer) -> kuti::io_result {
            const int got = kuti_host_read(handle, buffer.data(), buffer.size());
            if (got < 0)
                return {0, -got};
            return {static_cast<std::size_t>(got), 0};
        };
        return kuti::spell_line_by_line(read, kind, out, label, strict);
    }

    bool strict;
    kuti::output_buffer out;
    kuti::line_label label;
};

std::unique_ptr<char[]> arguments_area;

}  // namespace

// A new area of `bytes` bytes for the arguments; null when memory ran out.
KUTI_WASM_EXPORT("arguments") char* arguments(std::size_t bytes)
{
    arguments_area.reset(new (std::nothrow) char[bytes == 0 ? 1 : bytes]);
    return arguments_area.get();
}

// Runs kuti with the `count` arguments after the program's name, in the
// arguments' area, each ending with a NUL byte, and returns its exit status.
KUTI_WASM_EXPORT("run") int run(std::size_t count)
{
    std::vector<const char*> list;
    const char* at = arguments_area.get();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(at);
        at += std::strlen(at) + 1;
    }
    const kuti::command_line line = kuti::parse_command_line(list);
    module_host host(line.strict);
    return kuti::run_on_host(host, line, one_thread_note);
}
