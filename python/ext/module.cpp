// The extension module kuti._kuti: the library's spellings for Python, one
// value at a time (spell) or a whole column at once (spell_many), and the
// module's table, with the calls of stream.cpp, pieces.cpp and program.cpp. The package kuti
// (python/kuti/__init__.py) re-exports it.
//
// Every text comes from kuti::spell_to, a column's by the library's
// spell_column (column.hpp), so Python gets the library's spelling byte for
// byte. The texts are ASCII, so each str is made directly in
// CPython's compact one-byte form, without a decoder.
#include "extension.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "column.hpp"
#include "kuti/kuti.hpp"

namespace kuti::python {
namespace {

constexpr const char* out_of_range = "int out of the signed 64-bit range";

// A new str holding `text`, which is ASCII: made in the compact one-byte form
// with its bytes copied in, as no decoder is needed.
PyObject* ascii_string(std::string_view text)
{
    PyObject* const string = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (string != nullptr)
        std::memcpy(PyUnicode_1BYTE_DATA(string), text.data(), text.size());
    return string;
}

// A new str holding the spelling of `value`.
PyObject* spelling(std::int64_t value)
{
    std::array<char, max_spelling_size> buffer;
    return ascii_string(spell_to(value, buffer));
}

// The value of `object`, an int or anything with __index__, as a signed
// 64-bit integer; nullopt with an exception set when there is none:
// TypeError from __index__'s absence, OverflowError beyond the range.
std::optional<std::int64_t> value_of(PyObject* object)
{
    const reference index(PyNumber_Index(object));
    if (!index)
        return std::nullopt;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (overflow != 0) {
        PyErr_SetString(PyExc_OverflowError, out_of_range);
        return std::nullopt;
    }
    if (value == -1 && PyErr_Occurred())
        return std::nullopt;
    return std::int64_t{value};
}

PyObject* spell(PyObject*, PyObject* value)
{
    const std::optional<std::int64_t> number = value_of(value);
    return number ? spelling(*number) : nullptr;
}

// spell_many works a block of values at a time: the values are put into a
// block_speller, spelt there into its own memory, and then made str objects,
// with the GIL held, in the list. A block of fewest_values_to_let_go values
// or more is spelt with the GIL released; a smaller one, such as a whole
// call of fewer values, with it held. Between blocks a signal's handler
// runs, so Ctrl-C stops a long call within a block's time.

// The values of a block: many enough that letting the GIL go and taking it
// back costs nothing beside spelling them (about a millisecond), few enough
// that a signal is seen soon after it came.
constexpr std::size_t block_values = std::size_t{1} << 15;

// Blocks of fewer values are spelt with the GIL held: a thread that lets it
// go waits to have it back while another thread runs Python code, for up to
// the interpreter's switch interval, which would cost a short call more than
// spelling it.
constexpr std::size_t fewest_values_to_let_go = 4096;

// A block's values and their spellings, in memory of its own.
class block_speller {
public:
    // Makes room for `count` values, keeping those already put in; false
    // with MemoryError set when there is none.
    bool make_room(std::size_t count)
    {
        if (count <= room)
            return true;
        std::unique_ptr<std::int64_t[]> more_numbers(new (std::nothrow) std::int64_t[count]);
        std::unique_ptr<char[]> more_texts(new (std::nothrow) char[count * max_spelling_size]);
        std::unique_ptr<std::size_t[]> more_ends(new (std::nothrow) std::size_t[count]);
        if (!more_numbers || !more_texts || !more_ends) {
            PyErr_NoMemory();
            return false;
        }
        std::copy_n(numbers.get(), room, more_numbers.get());
        numbers = std::move(more_numbers);
        texts = std::move(more_texts);
        ends = std::move(more_ends);
        room = count;
        return true;
    }

    // Where the values go, room for the count given to make_room().
    std::int64_t* values() { return numbers.get(); }

    // Spells the first `count` values; needs no GIL.
    void spell(std::size_t count) noexcept
    {
        spell(column{reinterpret_cast<const char*>(numbers.get()), count, sizeof(std::int64_t),
                     column_kind::int64});
    }

    // Spells the values of `c`, no more than the room made: all, or those
    // before the first that has no spelling. Needs no GIL.
    column_spelt spell(const column& c) noexcept
    {
        return spell_column(c, texts.get(), false, ends.get());
    }

    // A new str holding the spelling of value `i` of the last spell().
    PyObject* text(std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return ascii_string(std::string_view(texts.get() + start, ends[i] - start));
    }

private:
    std::unique_ptr<std::int64_t[]> numbers;
    std::unique_ptr<char[]> texts;        // max_spelling_size bytes a value
    std::unique_ptr<std::size_t[]> ends;  // where each value's text ends in texts
    std::size_t room = 0;
};

// Runs `work`, with the GIL released where the block is large enough.
template <typename Work>
void without_gil_for(std::size_t count, Work&& work)
{
    if (count < fewest_values_to_let_go) {
        work();
        return;
    }
    Py_BEGIN_ALLOW_THREADS
    work();
    Py_END_ALLOW_THREADS
}

// spell_many's fast path: a one-dimensional buffer of integers.

// The integer type of a buffer's items, from its struct-module format: one of
// bBhHiIlLqQnN, after an optional byte order mark.
struct integer_format {
    bool is_signed;
    bool swapped;  // stored in the other byte order than this machine's
};

std::optional<integer_format> integer_format_of(const Py_buffer& view)
{
    std::string_view format = view.format == nullptr ? "B" : view.format;
    bool little_endian = std::endian::native == std::endian::little;
    if (!format.empty() &&
        std::string_view("@=<>!").find(format.front()) != std::string_view::npos) {
        if (format.front() == '<')
            little_endian = true;
        else if (format.front() == '>' || format.front() == '!')
            little_endian = false;
        format.remove_prefix(1);
    }
    if (format.size() != 1 ||
        std::string_view("bBhHiIlLqQnN").find(format.front()) == std::string_view::npos)
        return std::nullopt;
    const bool native = little_endian == (std::endian::native == std::endian::little);
    const bool is_signed = format.front() >= 'a';
    return integer_format{is_signed, !native && view.itemsize > 1};
}

// The spellings of the items of `view`, of `kind`, as a new list.
PyObject* spell_items(const Py_buffer& view, column_kind kind, bool swapped)
{
    const auto count = static_cast<std::size_t>(view.shape[0]);
    const Py_ssize_t stride = view.strides[0];
    reference list(PyList_New(view.shape[0]));
    block_speller block;
    if (!list || !block.make_room(std::min(count, block_values)))
        return nullptr;
    for (std::size_t start = 0; start < count; start += block_values) {
        const std::size_t size = std::min(count - start, block_values);
        const column items{
            static_cast<const char*>(view.buf) + static_cast<Py_ssize_t>(start) * stride, size,
            stride, kind, swapped};
        column_spelt spelt{};
        without_gil_for(size, [&] { spelt = block.spell(items); });
        if (spelt.count < size) {
            PyErr_Format(PyExc_OverflowError, "%s: %llu at index %zu", out_of_range,
                         static_cast<unsigned long long>(spelt.refused), start + spelt.count);
            return nullptr;
        }
        for (std::size_t i = 0; i < size; ++i) {
            PyObject* const text = block.text(i);
            if (text == nullptr)
                return nullptr;
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(start + i), text);
        }
        if (PyErr_CheckSignals() < 0)
            return nullptr;
    }
    return list.release();
}

// The spellings of the items of `view`, or Py_NotImplemented (not a new
// reference) when its items are not integers of 8 to 64 bits in one
// dimension, for the caller to iterate instead.
PyObject* spell_buffer(const Py_buffer& view)
{
    const std::optional<integer_format> format = integer_format_of(view);
    column_kind kind{};
    if (view.ndim != 1 || !format ||
        !column_kind_of(static_cast<std::size_t>(view.itemsize), format->is_signed, kind))
        return Py_NotImplemented;
    return spell_items(view, kind, format->swapped);
}

// spell_many's general path: any iterable, a block of values taken from it
// at a time with the GIL held.
PyObject* spell_iterable(PyObject* values)
{
    const reference iterator(PyObject_GetIter(values));
    if (!iterator)
        return nullptr;
    reference list(PyList_New(0));
    if (!list)
        return nullptr;
    const Py_ssize_t hint = PyObject_LengthHint(values, 0);
    if (hint < 0)
        return nullptr;
    block_speller block;
    if (!block.make_room(std::clamp(static_cast<std::size_t>(hint), std::size_t{1}, block_values)))
        return nullptr;
    for (bool more = true; more;) {
        std::size_t size = 0;
        while (size < block_values) {
            const reference item(PyIter_Next(iterator.get()));
            if (!item) {
                if (PyErr_Occurred())
                    return nullptr;
                more = false;
                break;
            }
            const std::optional<std::int64_t> value = value_of(item.get());
            if (!value || !block.make_room(std::min(std::max(size * 2, size + 1), block_values)))
                return nullptr;
            block.values()[size++] = *value;
        }
        without_gil_for(size, [&] { block.spell(size); });
        for (std::size_t i = 0; i < size; ++i) {
            const reference text(block.text(i));
            if (!text || PyList_Append(list.get(), text.get()) < 0)
                return nullptr;
        }
        if (PyErr_CheckSignals() < 0)
            return nullptr;
    }
    return list.release();
}

PyObject* spell_many(PyObject*, PyObject* values)
{
    if (PyObject_CheckBuffer(values)) {
        Py_buffer view;
        if (PyObject_GetBuffer(values, &view, PyBUF_FORMAT | PyBUF_STRIDES) == 0) {
            PyObject* const list = spell_buffer(view);
            PyBuffer_Release(&view);
            if (list != Py_NotImplemented)
                return list;
        } else {
            // An exporter that cannot give this view may still be iterable.
            PyErr_Clear();
        }
    }
    return spell_iterable(values);
}

PyDoc_STRVAR(spell_doc,
             "spell($module, value, /)\n--\n\n"
             "Return the spelling of value in kuti, lakh, hajar and shata.\n"
             "\n"
             "61734902 is spelt '6 kuti 17 lakh 34 hajar 9 shata 2'. The value is split\n"
             "at one kuti: the kuti count comes first, followed by the word kuti, then\n"
             "the rest below one kuti. Each part is spelt as a lakh count, a hajar count\n"
             "and a shata count, each followed by its word, and then what is left below\n"
             "one hundred. Counts of zero are left out, and the pieces are separated by\n"
             "single spaces: 100100 is '1 lakh 1 shata'. The kuti count is itself spelt\n"
             "in lakh, hajar and shata, never split at kuti again: 1000000000000 is\n"
             "'1 lakh kuti'. Zero and negative values give ''.\n"
             "\n"
             "value is an int or any object with __index__, such as a NumPy integer.\n"
             "Raises OverflowError outside the signed 64-bit range, and TypeError for\n"
             "anything that is not an integer.");

PyDoc_STRVAR(spell_many_doc,
             "spell_many($module, values, /)\n--\n\n"
             "Return a list of the spellings of the values of an iterable, in order.\n"
             "\n"
             "Each value is spelt as spell() spells it, with the same errors. Objects\n"
             "with the buffer protocol holding one dimension of signed or unsigned\n"
             "integers of 8 to 64 bits (NumPy arrays of those dtypes, array.array,\n"
             "memoryview) are read directly, without a Python int for each value; an\n"
             "unsigned 64-bit value above the signed range raises OverflowError.\n"
             "Raises TypeError when values is not iterable.\n"
             "\n"
             "The values are spelt in blocks of up to 32768. A block of 4096 values or\n"
             "more is spelt with the GIL released, so other threads run meanwhile; a\n"
             "smaller one, as in a call of fewer values, with it held, which costs less\n"
             "than taking it back. The str objects are made with it held. Signal\n"
             "handlers run between blocks: Ctrl-C raises KeyboardInterrupt within a\n"
             "block's time, milliseconds. A buffer changed by another thread during the\n"
             "call gives each value as it was when read.");

PyMethodDef methods[] = {
    {"spell", spell, METH_O, spell_doc},
    {"spell_many", spell_many, METH_O, spell_many_doc},
    {"spell_stream",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kuti::python::spell_stream)),
     METH_FASTCALL | METH_KEYWORDS, spell_stream_doc},
    {"survey_piece", kuti::python::survey_piece, METH_O, survey_piece_doc},
    {"after_piece",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kuti::python::after_piece)),
     METH_FASTCALL | METH_KEYWORDS, after_piece_doc},
    {"spell_piece",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kuti::python::spell_piece)),
     METH_FASTCALL | METH_KEYWORDS, spell_piece_doc},
    {"run_program", run_program, METH_O, run_program_doc},
    {"not_a_number_text",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kuti::python::not_a_number_text)),
     METH_FASTCALL, not_a_number_text_doc},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "kuti._kuti",
    "The compiled part of the kuti package: see kuti.",
    0,
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace kuti::python

PyMODINIT_FUNC PyInit__kuti()
{
    PyObject* const module = PyModule_Create(&kuti::python::module_definition);
    if (module != nullptr && PyModule_AddStringConstant(module, "version", KUTI_VERSION) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
