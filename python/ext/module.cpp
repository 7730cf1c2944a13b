// The extension module kuti._kuti: the library's spellings for Python, one
// value at a time (spell) or a whole column at once (spell_many), and the
// module's table. The package kuti (python/kuti/__init__.py) re-exports it.
//
// Every text comes from kuti::spell_to, so Python gets the library's spelling
// byte for byte. The texts are ASCII, so each str is made directly in
// CPython's compact one-byte form, without a decoder.
#include "extension.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "kuti/kuti.hpp"

namespace kuti::python {
namespace {

constexpr const char* out_of_range = "int out of the signed 64-bit range";

// A new str holding the spelling of `value`.
PyObject* spelling(std::int64_t value)
{
    std::array<char, max_spelling_size> buffer;
    const std::string_view text = spell_to(value, buffer);
    PyObject* const string = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (string != nullptr)
        std::memcpy(PyUnicode_1BYTE_DATA(string), text.data(), text.size());
    return string;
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
    if (!format.empty() && std::string_view("@=<>!").find(format.front()) != std::string_view::npos) {
        if (format.front() == '<')
            little_endian = true;
        else if (format.front() == '>' || format.front() == '!')
            little_endian = false;
        format.remove_prefix(1);
    }
    if (format.size() != 1 || std::string_view("bBhHiIlLqQnN").find(format.front()) == std::string_view::npos)
        return std::nullopt;
    const bool native = little_endian == (std::endian::native == std::endian::little);
    const bool is_signed = format.front() >= 'a';
    return integer_format{is_signed, !native && view.itemsize > 1};
}

template <typename T>
T byte_swapped(T value)
{
    using bits = std::make_unsigned_t<T>;
    auto from = static_cast<bits>(value);
    bits to = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        to = static_cast<bits>((to << 8) | (from & 0xffu));
        from = static_cast<bits>(from >> 8);
    }
    return static_cast<T>(to);
}

// The spellings of the `count` items of type T that start at `items`,
// `stride` bytes apart, as a new list.
template <typename T>
PyObject* spell_items(const char* items, Py_ssize_t count, Py_ssize_t stride, bool swapped)
{
    reference list(PyList_New(count));
    if (!list)
        return nullptr;
    for (Py_ssize_t i = 0; i < count; ++i) {
        T item;
        std::memcpy(&item, items + i * stride, sizeof item);
        if (swapped)
            item = byte_swapped(item);
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            if (item > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
                PyErr_Format(PyExc_OverflowError, "%s: %llu at index %zd", out_of_range,
                             static_cast<unsigned long long>(item), i);
                return nullptr;
            }
        }
        PyObject* const text = spelling(static_cast<std::int64_t>(item));
        if (text == nullptr)
            return nullptr;
        PyList_SET_ITEM(list.get(), i, text);
    }
    return list.release();
}

template <typename Signed>
PyObject* spell_items_of_size(const Py_buffer& view, integer_format format)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    const char* const items = static_cast<const char*>(view.buf);
    const Py_ssize_t count = view.shape[0];
    const Py_ssize_t stride = view.strides[0];
    return format.is_signed ? spell_items<Signed>(items, count, stride, format.swapped)
                            : spell_items<Unsigned>(items, count, stride, format.swapped);
}

// The spellings of the items of `view`, or Py_NotImplemented (not a new
// reference) when its items are not integers of 8 to 64 bits in one
// dimension, for the caller to iterate instead.
PyObject* spell_buffer(const Py_buffer& view)
{
    const std::optional<integer_format> format = integer_format_of(view);
    if (view.ndim != 1 || !format)
        return Py_NotImplemented;
    switch (view.itemsize) {
    case 1:
        return spell_items_of_size<std::int8_t>(view, *format);
    case 2:
        return spell_items_of_size<std::int16_t>(view, *format);
    case 4:
        return spell_items_of_size<std::int32_t>(view, *format);
    case 8:
        return spell_items_of_size<std::int64_t>(view, *format);
    default:
        return Py_NotImplemented;
    }
}

// spell_many's general path: any iterable, one value at a time.
PyObject* spell_iterable(PyObject* values)
{
    const reference iterator(PyObject_GetIter(values));
    if (!iterator)
        return nullptr;
    reference list(PyList_New(0));
    if (!list)
        return nullptr;
    while (const reference item{PyIter_Next(iterator.get())}) {
        const std::optional<std::int64_t> value = value_of(item.get());
        if (!value)
            return nullptr;
        const reference text(spelling(*value));
        if (!text || PyList_Append(list.get(), text.get()) < 0)
            return nullptr;
    }
    if (PyErr_Occurred())
        return nullptr;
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
"Raises TypeError when values is not iterable.");

PyMethodDef methods[] = {
    {"spell", spell, METH_O, spell_doc},
    {"spell_many", spell_many, METH_O, spell_many_doc},
    {"spell_stream", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(kuti::python::spell_stream)),
     METH_FASTCALL, spell_stream_doc},
    {"run_program", run_program, METH_O, run_program_doc},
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
