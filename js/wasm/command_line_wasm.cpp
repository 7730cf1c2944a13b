// The WebAssembly module of npx kuti's command line, kuti-cli.wasm: the
// program's own parser and texts (src/program/command_line.cpp), so that
// npx kuti takes the same options, checks and messages as the program, and
// the library's rule for showing outside bytes in them and its words for a
// token that is not a number (quote.h), for the messages npx kuti writes
// itself. A module apart from kuti.wasm, which
// browsers load and which needs none of it.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "kuti_wasm_numbers.hpp"
#include "quote.h"

#define KUTI_WASM_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

std::unique_ptr<char[]> arguments_area;
std::string result;
bool strict = false;

// JavaScript reads the command line's actions from js/wasm/numbers.json:
// they must be the parser's.
constexpr int action_code(kuti::command_line::action action)
{
    switch (action) {
    case kuti::command_line::action::spell:
        return kuti_wasm::command_spell;
    case kuti::command_line::action::show_help:
        return kuti_wasm::command_show_help;
    case kuti::command_line::action::show_version:
        return kuti_wasm::command_show_version;
    case kuti::command_line::action::usage_error:
        return kuti_wasm::command_usage_error;
    }
    return kuti_wasm::command_usage_error;
}

}  // namespace

// A new area of `bytes` bytes for the arguments; null when memory ran out.
KUTI_WASM_EXPORT("arguments") char* arguments(std::size_t bytes)
{
    arguments_area.reset(new (std::nothrow) char[bytes == 0 ? 1 : bytes]);
    return arguments_area.get();
}

// The `count` arguments after the program's name, in the arguments' area,
// each ending with a NUL byte, parsed by the program's parser. Returns what
// they ask for (a commandLine code of numbers.json); result() and
// result_size() then give the inputs to spell, each ending with a NUL byte,
// or the text to print for --help, --version or a usage error; strict()
// whether --strict was given.
KUTI_WASM_EXPORT("command_line") int command_line(std::size_t count)
{
    std::vector<const char*> list;
    const char* at = arguments_area.get();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(at);
        at += std::strlen(at) + 1;
    }
    const kuti::command_line line = kuti::parse_command_line(list);
    result.clear();
    strict = line.strict;
    switch (line.what) {
    case kuti::command_line::action::spell:
        for (const std::string& name : line.inputs) {
            result += name;
            result += '\0';
        }
        break;
    case kuti::command_line::action::show_help:
        result = kuti::usage_text();
        break;
    case kuti::command_line::action::show_version:
        result = kuti::version_text();
        break;
    case kuti::command_line::action::usage_error:
        result = kuti::usage_error_text(line);
        break;
    }
    return action_code(line.what);
}

KUTI_WASM_EXPORT("result") const char* result_bytes()
{
    return result.data();
}

KUTI_WASM_EXPORT("result_size") std::size_t result_size()
{
    return result.size();
}

// Whether the last command line asked for --strict: a token that is not a
// number is then an error.
KUTI_WASM_EXPORT("strict") int strict_option()
{
    return strict ? 1 : 0;
}

// The first `size` bytes of the arguments' area shown as the program's
// messages show a name or a token (quote.h), in result(); returns their
// size.
KUTI_WASM_EXPORT("quote") std::size_t quote(std::size_t size)
{
    result.assign(KUTI_QUOTED_BYTE_SIZE * size, '\0');
    result.resize(kuti_quote_bytes(arguments_area.get(), size, result.data()));
    return result.size();
}

// What the program's messages say of a token that is not a number at
// `offset`, whose first `size` bytes are in the arguments' area, after the
// input's name (quote.h), in result(); returns its size.
KUTI_WASM_EXPORT("not_a_number") std::size_t not_a_number(double offset, std::size_t size)
{
    result.assign(KUTI_NOT_A_NUMBER_TEXT_SIZE(size), '\0');
    result.resize(kuti_not_a_number_text(static_cast<unsigned long long>(offset),
                                         arguments_area.get(), size, result.data()));
    return result.size();
}
