// kuti.survey_piece, kuti.after_piece and kuti.spell_piece: the library's
// calls for pieces of a larger input (kuti::survey_piece, kuti::after_piece,
// kuti::spell_piece), for a Python program that spells the pieces of a file
// in other processes or on other machines, as kuti.dask does.
//
// The survey and the boundary are the package's named tuples of plain ints,
// kuti.PieceSurvey and kuti.PieceBoundary, with a kuti.PieceReading for the
// reading (kuti/_pieces.py): small, immutable and picklable, to be sent
// between processes. The piece is any object with the buffer protocol, read
// in place; the GIL is let go while a piece of 4096 bytes or more is
// surveyed or spelt, and taken back for each write of spell_piece's lines.
#include "extension.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "kuti/kuti.hpp"

namespace kuti::python {
namespace {

// Pieces smaller than this are surveyed and spelt with the GIL held: letting
// it go could cost more than the work (see spell_many in module.cpp).
constexpr std::size_t fewest_bytes_to_let_go = 4096;

// The error code spell_piece's callback gives the library when the target
// raised; the exception itself is what the caller sees.
constexpr int python_error = EIO;

// The most bytes handed to the target's write() at a time. Each call makes a
// bytes object of them, which malloc takes from its heap, and reuses, below
// its mmap threshold (128 KiB at first); above it, as in Dask's workers,
// whose MALLOC_TRIM_THRESHOLD_ fixes the threshold there, each one is new
// memory from the kernel, a page fault for each 4 KiB, which cost more than
// the spelling. The calls themselves cost little beside 64 KiB of lines.
constexpr std::size_t most_written = std::size_t{1} << 16;

// The readings' names, the values of kuti.PieceReading, in the order of
// kuti::piece_reading.
constexpr std::string_view reading_names[] = {"between", "sign", "digits", "stopped"};

// The classes of kuti/_pieces.py.
struct piece_classes {
    reference survey;    // PieceSurvey
    reference boundary;  // PieceBoundary
    reference reading;   // PieceReading

    // Looks them up; when one is missing, ready() is false and the exception
    // is set.
    piece_classes()
    {
        const reference classes(PyImport_ImportModule("kuti._pieces"));
        if (!classes)
            return;
        survey = reference(PyObject_GetAttrString(classes.get(), "PieceSurvey"));
        boundary = reference(PyObject_GetAttrString(classes.get(), "PieceBoundary"));
        reading = reference(PyObject_GetAttrString(classes.get(), "PieceReading"));
    }

    bool ready() const { return survey && boundary && reading; }
};

// The kuti.PieceReading of `reading`.
reference reading_object(const piece_classes& classes, piece_reading reading)
{
    const std::string_view name = reading_names[static_cast<std::size_t>(reading)];
    const reference value(
        PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    return reference(value ? PyObject_CallOneArg(classes.reading.get(), value.get()) : nullptr);
}

// The piece_reading of `object`, a kuti.PieceReading or its value; false
// with the exception set when it is neither.
bool read_reading(const piece_classes& classes, PyObject* object, piece_reading& reading)
{
    const reference member(PyObject_CallOneArg(classes.reading.get(), object));
    const reference value(member ? PyObject_GetAttrString(member.get(), "value") : nullptr);
    if (!value)
        return false;
    for (std::size_t i = 0; i < std::size(reading_names); ++i) {
        if (PyUnicode_CompareWithASCIIString(value.get(), reading_names[i].data()) == 0) {
            reading = static_cast<piece_reading>(i);
            return true;
        }
    }
    PyErr_Format(PyExc_ValueError, "%R is not a reading of kuti.PieceReading", object);
    return false;
}

// Item `index` of the named tuple `tuple`, its field `name`, as an unsigned
// 64-bit int; false with the exception set when it is none.
bool read_count(PyObject* tuple, Py_ssize_t index, const char* name, std::uint64_t& count)
{
    PyObject* const item = PyTuple_GET_ITEM(tuple, index);
    if (!PyLong_Check(item)) {
        PyErr_Format(PyExc_TypeError, "%.200s.%s should be an int, not %.200s",
                     Py_TYPE(tuple)->tp_name, name, Py_TYPE(item)->tp_name);
        return false;
    }
    const unsigned long long value = PyLong_AsUnsignedLongLong(item);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred())
        return false;
    count = value;
    return true;
}

// Item `index` of `tuple` as a bool; false with the exception set when its
// truth cannot be told.
bool read_flag(PyObject* tuple, Py_ssize_t index, bool& flag)
{
    const int truth = PyObject_IsTrue(PyTuple_GET_ITEM(tuple, index));
    flag = truth > 0;
    return truth >= 0;
}

// Whether `object` is an instance of `type`, the class `name`; if not, the
// TypeError is set, naming `role`.
bool is_instance(PyObject* object, PyObject* type, const char* function, const char* role,
                 const char* name)
{
    const int instance = PyObject_IsInstance(object, type);
    if (instance == 0)
        PyErr_Format(PyExc_TypeError, "%s() needs a kuti.%s as %s, not %.200s", function, name,
                     role, Py_TYPE(object)->tp_name);
    return instance > 0;
}

// The piece_survey of `object`, a kuti.PieceSurvey.
bool survey_of(const piece_classes& classes, PyObject* object, piece_survey& survey)
{
    if (!is_instance(object, classes.survey.get(), "after_piece", "survey", "PieceSurvey"))
        return false;
    if (PyTuple_GET_SIZE(object) != 8) {
        PyErr_SetString(PyExc_TypeError, "a kuti.PieceSurvey has 8 fields");
        return false;
    }
    return read_count(object, 0, "size", survey.size) &&
           read_count(object, 1, "lead_digits", survey.lead_digits) &&
           read_count(object, 2, "lead_value", survey.lead_value) &&
           read_count(object, 3, "numbers", survey.numbers) &&
           read_reading(classes, PyTuple_GET_ITEM(object, 4), survey.reading) &&
           read_flag(object, 5, survey.negative) &&
           read_count(object, 6, "magnitude", survey.magnitude) &&
           read_count(object, 7, "offset", survey.offset);
}

// The piece_boundary of `object`, a kuti.PieceBoundary.
bool boundary_of(const piece_classes& classes, PyObject* object, const char* function,
                 piece_boundary& boundary)
{
    if (!is_instance(object, classes.boundary.get(), function, "before", "PieceBoundary"))
        return false;
    if (PyTuple_GET_SIZE(object) != 6) {
        PyErr_SetString(PyExc_TypeError, "a kuti.PieceBoundary has 6 fields");
        return false;
    }
    return read_count(object, 0, "offset", boundary.offset) &&
           read_count(object, 1, "lines", boundary.lines) &&
           read_reading(classes, PyTuple_GET_ITEM(object, 2), boundary.reading) &&
           read_flag(object, 3, boundary.negative) &&
           read_count(object, 4, "magnitude", boundary.magnitude) &&
           read_count(object, 5, "token_offset", boundary.token_offset);
}

// Writes spell_piece's lines to the target's write method, and keeps the
// exception it raised.
class target_writer {
public:
    explicit target_writer(PyObject* target) : write_method(PyObject_GetAttrString(target, "write"))
    {
        if (write_method) {
            flush_method = reference(PyObject_GetAttrString(target, "flush"));
            if (!flush_method && PyErr_ExceptionMatches(PyExc_AttributeError))
                PyErr_Clear();  // a target need not have one
        }
    }

    // Whether the target has a write method; if not, the exception is set.
    bool ready() const { return write_method && !PyErr_Occurred(); }

    int write(std::span<const char> bytes)
    {
        while (!bytes.empty()) {
            const std::optional<std::size_t> written =
                write_some(write_method.get(), bytes.first(std::min(bytes.size(), most_written)));
            if (!written) {
                kept = take_raised_exception();
                return python_error;
            }
            bytes = bytes.subspan(*written);
        }
        return 0;
    }

    // target.flush(), where the target has it, unless a write failed:
    // whether it did not fail.
    bool flush()
    {
        if (kept || !flush_method)
            return !kept;
        const reference result(PyObject_CallNoArgs(flush_method.get()));
        if (!result)
            kept = take_raised_exception();
        return !kept;
    }

    // Raises the exception kept from a write, if there was one.
    bool raise_kept_exception()
    {
        if (!kept)
            return false;
        raise_again(std::move(kept));
        return true;
    }

private:
    reference write_method;
    reference flush_method;  // none when the target has no flush()
    reference kept;
};

}  // namespace

PyObject* survey_piece(PyObject*, PyObject* data)
{
    const piece_classes classes;
    if (!classes.ready())
        return nullptr;
    const held_buffer piece(data);
    if (!piece.ready())
        return nullptr;
    piece_survey survey;
    try {
        if (piece.bytes().size() < fewest_bytes_to_let_go) {
            survey = kuti::survey_piece(piece.bytes());
        } else {
            const released_gil gil;
            survey = kuti::survey_piece(piece.bytes());
        }
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    const reference reading = reading_object(classes, survey.reading);
    if (!reading)
        return nullptr;
    return PyObject_CallFunction(
        classes.survey.get(), "KKKKOOKK", static_cast<unsigned long long>(survey.size),
        static_cast<unsigned long long>(survey.lead_digits),
        static_cast<unsigned long long>(survey.lead_value),
        static_cast<unsigned long long>(survey.numbers), reading.get(),
        survey.negative ? Py_True : Py_False, static_cast<unsigned long long>(survey.magnitude),
        static_cast<unsigned long long>(survey.offset));
}

PyObject* after_piece(PyObject*, PyObject* const* arguments, Py_ssize_t count,
                      PyObject* keyword_names)
{
    bool last = false;
    if (!read_call("after_piece", arguments, count, keyword_names, 2, "last", last))
        return nullptr;
    const piece_classes classes;
    if (!classes.ready())
        return nullptr;
    piece_boundary before;
    piece_survey survey;
    if (!boundary_of(classes, arguments[0], "after_piece", before) ||
        !survey_of(classes, arguments[1], survey))
        return nullptr;
    piece_boundary after;
    try {
        after = kuti::after_piece(before, survey, last);
    } catch (const std::invalid_argument& impossible) {
        PyErr_SetString(PyExc_ValueError, impossible.what());
        return nullptr;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    const reference reading = reading_object(classes, after.reading);
    if (!reading)
        return nullptr;
    return PyObject_CallFunction(
        classes.boundary.get(), "KKOOKK", static_cast<unsigned long long>(after.offset),
        static_cast<unsigned long long>(after.lines), reading.get(),
        after.negative ? Py_True : Py_False, static_cast<unsigned long long>(after.magnitude),
        static_cast<unsigned long long>(after.token_offset));
}

PyObject* spell_piece(PyObject*, PyObject* const* arguments, Py_ssize_t count,
                      PyObject* keyword_names)
{
    bool last = false;
    if (!read_call("spell_piece", arguments, count, keyword_names, 3, "last", last))
        return nullptr;
    const piece_classes classes;
    if (!classes.ready())
        return nullptr;
    piece_boundary before;
    if (!boundary_of(classes, arguments[1], "spell_piece", before))
        return nullptr;
    const held_buffer piece(arguments[0]);
    if (!piece.ready())
        return nullptr;
    target_writer target(arguments[2]);
    if (!target.ready())
        return nullptr;
    const auto write = [&](std::span<const char> bytes) { return target.write(bytes); };
    piece_lines lines{};
    try {
        if (piece.bytes().size() < fewest_bytes_to_let_go) {
            lines = kuti::spell_piece(piece.bytes(), before, last, write);
        } else {
            // The library calls back on this thread.
            released_gil gil;
            lines =
                kuti::spell_piece(piece.bytes(), before, last, [&](std::span<const char> bytes) {
                    return gil.hold([&] { return write(bytes); });
                });
        }
    } catch (const std::invalid_argument& impossible) {
        // Refused before anything was written.
        PyErr_SetString(PyExc_ValueError, impossible.what());
        return nullptr;
    } catch (const std::bad_alloc&) {
        target.raise_kept_exception();
        return PyErr_NoMemory();
    }
    target.flush();
    if (target.raise_kept_exception())
        return nullptr;
    if (lines.error != 0) {
        // Not reached: the callback fails only with an exception kept.
        PyErr_SetString(PyExc_SystemError, "spell_piece failed without an exception");
        return nullptr;
    }
    return PyLong_FromUnsignedLongLong(lines.lines);
}

const char survey_piece_doc[] =
    "survey_piece($module, data, /)\n--\n\n"
    "Return what one piece of a larger input holds, whatever came before it:\n"
    "a kuti.PieceSurvey.\n"
    "\n"
    "data is the piece's bytes, any object with the buffer protocol (bytes,\n"
    "bytearray, memoryview, mmap), read in place. A text of numbers may be cut\n"
    "into pieces at any byte, even inside a number or a run of white space;\n"
    "the pieces are surveyed in any order, anywhere (in other processes or on\n"
    "other machines), and their surveys joined in order with after_piece().\n"
    "The survey is a few plain ints, to be sent where the pieces are joined.\n"
    "The GIL is released while a piece of 4096 bytes or more is surveyed.";

const char after_piece_doc[] =
    "after_piece($module, before, survey, /, *, last=False)\n--\n\n"
    "Return the boundary after a piece, a kuti.PieceBoundary, from the\n"
    "boundary before it and its survey (survey_piece()).\n"
    "\n"
    "The boundary before the first piece is kuti.PieceBoundary(), the start of\n"
    "the input; each piece's boundary after is the next one's before. Its\n"
    "lines are the lines of the numbers that ended before it. With last=True\n"
    "the input ends with this piece: a number at its end is complete, and the\n"
    "boundary reads PieceReading.BETWEEN, the input having ended, or\n"
    "PieceReading.STOPPED, a token that is not a number having ended the run\n"
    "at token_offset (in bytes from the start of the input); its lines count\n"
    "every line. Cheap: a few operations on ints.\n"
    "\n"
    "A survey or a boundary that no piece could give (more lead_digits than\n"
    "size, a sign or token offset outside the piece or after the boundary,\n"
    "more numbers or lines than the bytes hold, an offset past 2**64) is\n"
    "refused with ValueError.";

const char spell_piece_doc[] =
    "spell_piece($module, data, before, target, /, *, last=False)\n--\n\n"
    "Write to target the lines of the numbers that end in the piece data;\n"
    "return the count written.\n"
    "\n"
    "before is the boundary before the piece that after_piece() gave, and\n"
    "last, as there, says that the input ends with this piece. A number's line\n"
    "belongs to the piece in which the number ends, labelled on from\n"
    "before.lines, so the pieces' lines, joined in order, are byte for byte\n"
    "those that spell_stream() writes for the whole input. Nothing is written\n"
    "where before reads PieceReading.STOPPED, nor past a token that is not a\n"
    "number. Pieces are spelt in any order, anywhere. A boundary that no\n"
    "piece could give is refused with ValueError, as after_piece() refuses it,\n"
    "before anything is written.\n"
    "\n"
    "target is a binary file object: its write() takes the lines in blocks\n"
    "of up to 64 KiB and returns the count it took (a count below the size\n"
    "has the rest written again; None, from a non-blocking file, raises\n"
    "BlockingIOError, and anything else that is not an int TypeError), and\n"
    "its flush(), where it has one, is called at the end. An\n"
    "exception raised by target propagates unchanged; nothing is written\n"
    "after a failed write. The GIL is released while a piece of 4096 bytes or\n"
    "more is spelt, and taken back for each write.";

}  // namespace kuti::python
