// The WebAssembly module's exports for the JavaScript package: kuti::spell_to
// for one value and for an array of values copied in at once, and
// kuti_spell_stream and kuti_spell_stream_report behind two functions that
// JavaScript gives as imports; and the library's words for a token that is
// not a number (quote.h). Everything else here goes through the library's
// public headers.
//
// Memory: one input area, which JavaScript fills with values or bytes, and
// one output area, where the spellings are put; both grow on demand and stay
// at their largest. JavaScript reads them through the addresses below after
// each call, since a growth may move them.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include "kuti/kuti.h"
#include "column.hpp"
#include "kuti/kuti.hpp"
#include "kuti_wasm_numbers.hpp"
#include "output.hpp"
#include "quote.h"

#define KUTI_WASM_EXPORT(name) extern "C" __attribute__((export_name(name)))
#define KUTI_WASM_IMPORT(name) __attribute__((import_module("kuti"), import_name(name)))

namespace {

// The fixed-size buffer of spell_to at `to`, which has room for it.
std::span<char, kuti::max_spelling_size> room_for_spelling(char* to)
{
    return std::span<char, kuti::max_spelling_size>(to, kuti::max_spelling_size);
}

// A growable area of bytes.
struct area {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;

    // At least `wanted` bytes, or null when memory runs out.
    char* reserve(std::size_t wanted) noexcept
    {
        if (wanted <= size)
            return bytes.get();
        std::size_t grown = size < 4096 ? 4096 : size;
        while (grown < wanted)
            grown *= 2;
        // The old bytes go first, so that the new ones fit where memory is short.
        bytes.reset();
        size = 0;
        bytes.reset(new (std::nothrow) char[grown]);
        if (bytes != nullptr)
            size = grown;
        return bytes.get();
    }
};

area input;
area output;

using kuti_wasm::value_kind;

// JavaScript reads the endings from js/wasm/numbers.json: they must be the
// library's.
static_assert(kuti_wasm::ending_finished == KUTI_FINISHED);
static_assert(kuti_wasm::ending_read_error == KUTI_READ_ERROR);
static_assert(kuti_wasm::ending_write_error == KUTI_WRITE_ERROR);
static_assert(kuti_wasm::ending_not_a_number == KUTI_NOT_A_NUMBER);
static_assert(kuti_wasm::no_memory == std::numeric_limits<std::int32_t>::min());

// The kinds of spell_many are the library's kinds of a column (column.hpp).
constexpr bool same_kind(value_kind kind, kuti::column_kind column)
{
    return static_cast<int>(kind) == static_cast<int>(column);
}
static_assert(same_kind(value_kind::int8, kuti::column_kind::int8) &&
              same_kind(value_kind::uint8, kuti::column_kind::uint8) &&
              same_kind(value_kind::int16, kuti::column_kind::int16) &&
              same_kind(value_kind::uint16, kuti::column_kind::uint16) &&
              same_kind(value_kind::int32, kuti::column_kind::int32) &&
              same_kind(value_kind::uint32, kuti::column_kind::uint32) &&
              same_kind(value_kind::int64, kuti::column_kind::int64) &&
              same_kind(value_kind::uint64, kuti::column_kind::uint64));

// The size in bytes of a value of each kind.
std::size_t size_of(value_kind kind)
{
    switch (kind) {
    case value_kind::int8:
    case value_kind::uint8:
        return 1;
    case value_kind::int16:
    case value_kind::uint16:
        return 2;
    case value_kind::int32:
    case value_kind::uint32:
        return 4;
    case value_kind::int64:
    case value_kind::uint64:
        return 8;
    }
    return 0;
}

}  // namespace

// The input area, of at least `bytes` bytes; null when memory ran out.
KUTI_WASM_EXPORT("input") char* input_area(std::size_t bytes)
{
    return input.reserve(bytes);
}

// The output area, where the spellings of the last call are.
KUTI_WASM_EXPORT("output") const char* output_area()
{
    return output.bytes.get();
}

namespace {

std::int32_t spell_one(std::int64_t value) noexcept
{
    char* const to = output.reserve(kuti::max_spelling_size);
    return static_cast<std::int32_t>(kuti::spell_to(value, room_for_spelling(to)).size());
}

}  // namespace

// The spelling of a safe integer, checked by the caller, in the output area;
// returns its length.
KUTI_WASM_EXPORT("spell_number") std::int32_t spell_number(double value)
{
    return spell_one(static_cast<std::int64_t>(value));
}

// The spelling of a signed 64-bit value in the output area; returns its
// length.
KUTI_WASM_EXPORT("spell_bigint") std::int32_t spell_bigint(std::int64_t value)
{
    return spell_one(value);
}

// The spellings of the `count` values of kind `kind` in the input area, each
// followed by a line feed, in the output area. Returns their length in bytes;
// or -(i + 1) for the first uint64 value i above the signed range, or
// kuti_wasm::no_memory (INT32_MIN) when memory ran out.
KUTI_WASM_EXPORT("spell_many") std::int32_t spell_many(int kind, std::size_t count)
{
    constexpr auto no_memory = static_cast<std::int32_t>(kuti_wasm::no_memory);
    if (count > (std::size_t{INT32_MAX} - 1) / kuti::column_value_size)
        return no_memory;
    char* const to = output.reserve(count * kuti::column_value_size);
    if (to == nullptr)
        return no_memory;
    const auto value = static_cast<value_kind>(kind);
    const std::size_t size = size_of(value);
    if (size == 0)
        return 0;
    const kuti::column values{input.bytes.get(), count, static_cast<std::ptrdiff_t>(size),
                              static_cast<kuti::column_kind>(kind)};
    const kuti::column_spelt spelt = kuti::spell_column(values, to);
    if (spelt.count < count)
        return -static_cast<std::int32_t>(spelt.count) - 1;
    return static_cast<std::int32_t>(spelt.end - to);
}

// The stream: JavaScript's two functions, imported. `read` fills
// buffer[0, size) and returns the bytes read, 0 at the end of the input, or
// -code when it failed; it may suspend the module until the next chunk comes
// (the module is built with Asyncify for it). `write` takes the bytes and
// returns 0, or an error code.
KUTI_WASM_IMPORT("read") std::int32_t js_read(char* buffer, std::size_t size);
KUTI_WASM_IMPORT("write") std::int32_t js_write(const char* bytes, std::size_t size);

namespace {

kuti_stream_report last_run{};
bool counting = false;
double lines_written = 0;

std::ptrdiff_t read_from_js(void*, char* buffer, std::size_t size, int* error)
{
    const std::int32_t got = js_read(buffer, size);
    if (got >= 0)
        return got;
    *error = -got;
    return -1;
}

int write_to_js(void*, const char* bytes, std::size_t size)
{
    const int error = js_write(bytes, size);
    if (error == 0 && counting && size != 0)
        lines_written =
            static_cast<double>(kuti::lines_through(std::span<const char>(bytes, size)));
    return error;
}

}  // namespace

// The program's whole job on what `read` gives, written through `write`.
// Returns the ending: KUTI_FINISHED, KUTI_READ_ERROR or KUTI_WRITE_ERROR;
// stream_error() gives the code of the last two. With `count_lines`,
// stream_lines() gives the count of the lines written as the run goes. With
// `report`, the run is kuti_spell_stream_report's, which reads on past a
// token that is not a number to take its first bytes: the ending is then
// KUTI_NOT_A_NUMBER at such a token, and stream_token_offset(),
// stream_token() and stream_token_size() tell where it was and what.
KUTI_WASM_EXPORT("stream") int stream(int count_lines, int report)
{
    counting = count_lines != 0;
    lines_written = 0;
    if (report != 0) {
        last_run = kuti_spell_stream_report(read_from_js, nullptr, write_to_js, nullptr);
    } else {
        const kuti_stream_result result =
            kuti_spell_stream(read_from_js, nullptr, write_to_js, nullptr);
        last_run = kuti_stream_report{};
        last_run.ending = result.ending;
        last_run.error = result.error;
        last_run.numbers = result.numbers;
    }
    return last_run.ending;
}

KUTI_WASM_EXPORT("stream_error") int stream_error()
{
    return last_run.error;
}

// The offset of the token that ended the last run from the start of its
// input, in bytes from 0, where it ended as KUTI_NOT_A_NUMBER: a double,
// exact up to 2^53.
KUTI_WASM_EXPORT("stream_token_offset") double stream_token_offset()
{
    return static_cast<double>(last_run.token_offset);
}

// The first bytes of that token, stream_token_size() of them.
KUTI_WASM_EXPORT("stream_token") const char* stream_token()
{
    return last_run.token;
}

KUTI_WASM_EXPORT("stream_token_size") std::size_t stream_token_size()
{
    return last_run.token_size;
}

// The lines that `write` took so far in this run.
KUTI_WASM_EXPORT("stream_lines") double stream_lines()
{
    return lines_written;
}

// What the program says of a token that is not a number at `offset`, whose
// first `size` bytes are in the input area, after the input's name
// (quote.h: 'not a number at byte offset 4: "x"', the token's bytes shown as
// every message shows them), in the output area; returns its length, or -1
// when memory ran out.
KUTI_WASM_EXPORT("not_a_number") std::int32_t not_a_number(double offset, std::size_t size)
{
    if (size > (std::size_t{INT32_MAX} - 64) / KUTI_QUOTED_BYTE_SIZE - 1)
        return -1;
    char* const to = output.reserve(KUTI_NOT_A_NUMBER_TEXT_SIZE(size) + 1);
    if (to == nullptr)
        return -1;
    return static_cast<std::int32_t>(kuti_not_a_number_text(static_cast<unsigned long long>(offset),
                                                            input.bytes.get(), size, to));
}

// Asyncify's record of a suspended run: its two words, then room for the
// stack it saves.
namespace {
struct suspension {
    std::uint32_t start;
    std::uint32_t end;
    char stack[16384];
} saved;
}  // namespace

KUTI_WASM_EXPORT("suspension") suspension* suspension_record()
{
    saved.start = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(saved.stack));
    saved.end = saved.start + sizeof saved.stack;
    return &saved;
}
