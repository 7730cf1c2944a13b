// kuti.spell_stream(source, sink): the library's stream call,
// kuti::spell_stream, which spells on the calling thread alone, between two
// Python binary file objects.
//
// The call runs with the GIL let go, as the program's run does for
// `python -m kuti`: the thread takes it back only for the calls into Python,
// the source's reads and the sink's writes and flushes, so other threads run
// while it spells. An exception raised by one of those calls is taken out of
// the interpreter and kept while the library's call ends its run (after a
// failed read, it still writes the lines before it), and is raised again, the
// same object, once that call has returned.
//
// The library writes every line spelt so far before each read. For that to
// reach a reader of the sink while the source waits, the bridge reads with
// readinto1() or read1() where the source has them (a BufferedReader's
// readinto() waits until its whole buffer is full), and flushes the sink
// before a read when it wrote since the last flush, and at the end.
//
// Text files, such as sys.stdin and sys.stdout, are refused before anything
// is read, with a TypeError that names their binary buffer.
//
// The run is kuti::spell_stream_report's, which tells the end of the input
// from a token that is not a number: the count of lines comes back as a
// kuti.StreamResult, an int that carries where such a token stopped the run,
// or with strict=True as a kuti.NotANumberError. Both are the package's
// Python classes (kuti/_stream.py).
#include "extension.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "kuti/kuti.hpp"
#include "output.hpp"

namespace kuti::python {
namespace {

// The error code the callbacks give the library when a Python exception ended
// the call; the exception itself is what the caller sees.
constexpr int python_error = EIO;

// Reads from `source` and writes to `sink` for the library's call, and keeps
// the exception that either raised.
class file_bridge {
public:
    // Looks up the methods; when one is missing, or the source or the sink is
    // a text file, ready() is false and the exception is set.
    file_bridge(PyObject* source, PyObject* sink)
    {
        if (is_text_file(source, "source", "reads from", "sys.stdin") ||
            is_text_file(sink, "sink", "writes to", "sys.stdout"))
            return;
        // The first of these the source has: the two that read at most once
        // from the file below a buffered one come first.
        for (const char* name : {"readinto1", "read1", "readinto", "read"}) {
            reference found = attribute(source, name);
            if (found || PyErr_Occurred()) {
                (name[4] == 'i' ? readinto : read_method) = std::move(found);
                read_name = name;
                break;
            }
        }
        if (PyErr_Occurred())
            return;
        if (!readinto && !read_method) {
            PyErr_Format(PyExc_AttributeError, "'%.200s' object has no attribute 'read'",
                         Py_TYPE(source)->tp_name);
            return;
        }
        write_method = reference(PyObject_GetAttrString(sink, "write"));
        if (write_method)
            flush_method = attribute(sink, "flush");  // a sink need not have one
    }

    // Whether the source and the sink have what they need; if not, the
    // exception is set.
    bool ready() const { return (readinto || read_method) && write_method && !PyErr_Occurred(); }

    io_result read(std::span<char> buffer)
    {
        // Nothing more is read after a failed write: the run is over.
        if (write_failed || (unflushed && !flush()))
            return {0, python_error};
        // A source that never waits, such as io.BytesIO, runs no Python code
        // between reads that would see a signal: Ctrl-C is looked at here.
        if (PyErr_CheckSignals() < 0)
            return failed_read();
        const std::optional<std::size_t> bytes = readinto ? read_into(buffer) : read_copy(buffer);
        return bytes ? io_result{*bytes, 0} : failed_read();
    }

    int write(std::span<const char> bytes)
    {
        if (write_failed)
            return python_error;
        unflushed = true;
        while (!bytes.empty()) {
            const std::optional<std::size_t> written = write_some(write_method.get(), bytes);
            if (!written) {
                write_failed = true;
                return keep_exception();
            }
            lines += kuti::lines_in(bytes.first(*written));
            bytes = bytes.subspan(*written);
        }
        return 0;
    }

    // sink.flush(), where the sink has it, unless a write failed: whether
    // it did not fail.
    bool flush()
    {
        if (write_failed)
            return false;
        unflushed = false;
        if (!flush_method)
            return true;
        const reference result(PyObject_CallNoArgs(flush_method.get()));
        if (!result) {
            write_failed = true;
            keep_exception();
        }
        return !write_failed;
    }

    // Raises the exception kept from a read or a write, if there was one.
    bool raise_kept_exception()
    {
        if (!kept)
            return false;
        raise_again(std::move(kept));
        return true;
    }

    std::uint64_t lines_written() const { return lines; }

private:
    // Whether `file` is a text file (an io.TextIOBase: sys.stdin, open(path),
    // io.StringIO); if so, or if that cannot be told, an exception is set.
    // `role` and `verb` say what the file is for, and `standard` which of
    // the standard streams has a binary buffer for it.
    static bool is_text_file(PyObject* file, const char* role, const char* verb,
                             const char* standard)
    {
        const reference io(PyImport_ImportModule("io"));
        const reference text_file(io ? PyObject_GetAttrString(io.get(), "TextIOBase") : nullptr);
        const int text = text_file ? PyObject_IsInstance(file, text_file.get()) : -1;
        if (text > 0)
            PyErr_Format(PyExc_TypeError,
                         "spell_stream %s a binary file, and its %s is a text file, %R: give a "
                         "binary file, such as %s.buffer in place of %s",
                         verb, role, file, standard, standard);
        return text != 0;
    }

    // object.name, or none when it has no such attribute; none with the
    // exception set when the lookup failed otherwise.
    static reference attribute(PyObject* object, const char* name)
    {
        reference found(PyObject_GetAttrString(object, name));
        if (!found && PyErr_ExceptionMatches(PyExc_AttributeError))
            PyErr_Clear();
        return found;
    }

    // source.readinto(bytearray), copied into `buffer`: the bytes it gave.
    // The source fills a bytearray of the bridge's own, not a memoryview of
    // the library's buffer: a source could keep a view made from that, which
    // would outlive the buffer (memoryview(view) survives view.release()).
    // The bytearray's buffer is held across the call, so that the source
    // cannot resize it (it raises BufferError if it tries) and the bytes
    // copied are the ones it filled. The copy costs little beside the call; a
    // new bytearray is made only when the library asks for another size.
    std::optional<std::size_t> read_into(std::span<char> buffer)
    {
        const auto size = static_cast<Py_ssize_t>(buffer.size());
        if (!scratch || PyByteArray_GET_SIZE(scratch.get()) != size) {
            scratch = reference(PyByteArray_FromStringAndSize(nullptr, size));
            if (!scratch)
                return std::nullopt;
        }
        const held_buffer filled(scratch.get());
        if (!filled.ready())
            return std::nullopt;
        const reference result(PyObject_CallOneArg(readinto.get(), scratch.get()));
        if (!result)
            return std::nullopt;
        const std::optional<std::size_t> bytes = byte_count(result.get(), buffer.size(), read_name);
        if (bytes)
            std::memcpy(buffer.data(), filled.bytes().data(), *bytes);
        return bytes;
    }

    // source.read(size), copied into `buffer`: the bytes it gave.
    std::optional<std::size_t> read_copy(std::span<char> buffer)
    {
        const reference size(PyLong_FromSize_t(buffer.size()));
        if (!size)
            return std::nullopt;
        const reference result(PyObject_CallOneArg(read_method.get(), size.get()));
        if (!result)
            return std::nullopt;
        if (result.get() == Py_None)
            return byte_count(result.get(), 0, read_name);  // raises BlockingIOError
        if (PyUnicode_Check(result.get())) {
            PyErr_Format(PyExc_TypeError,
                         "%s() returned str: spell_stream reads from a binary file, such as "
                         "sys.stdin.buffer in place of sys.stdin",
                         read_name);
            return std::nullopt;
        }
        const held_buffer bytes(result.get());
        if (!bytes.ready())
            return std::nullopt;
        const std::size_t length = bytes.bytes().size();
        if (length > buffer.size()) {
            PyErr_Format(PyExc_ValueError, "%s(%zu) returned %zu bytes", read_name, buffer.size(),
                         length);
            return std::nullopt;
        }
        std::memcpy(buffer.data(), bytes.bytes().data(), length);
        return length;
    }

    io_result failed_read() { return {0, keep_exception()}; }

    // Takes the exception just raised out of the interpreter, with its
    // traceback, so that the library's last writes run without one pending.
    // Should a write fail after a failed read, the write's exception is raised
    // with the read's as its __context__, as Python chains an exception
    // raised while handling one.
    int keep_exception()
    {
        reference exception = take_raised_exception();
        if (exception && kept)
            PyException_SetContext(exception.get(), kept.release());  // steals it
        kept = std::move(exception);
        return python_error;
    }

    reference readinto;     // readinto1 or readinto
    reference read_method;  // read1 or read, where the source has neither of those
    const char* read_name = "read";
    reference write_method;
    reference flush_method;  // none when the sink has no flush()
    reference scratch;       // the bytearray that readinto fills
    reference kept;          // the exception, with its traceback
    bool write_failed = false;
    bool unflushed = false;  // written to since the last flush
    std::uint64_t lines = 0;
};

// The classes of kuti/_stream.py that spell_stream returns and raises.
struct result_classes {
    reference stream_result;  // StreamResult(lines, stopped_at)
    reference stopped_at;     // StoppedAt(offset, token)
    reference not_a_number;   // NotANumberError(offset, token, lines)

    // Looks them up; when one is missing, ready() is false and the exception
    // is set.
    result_classes()
    {
        const reference classes(PyImport_ImportModule("kuti._stream"));
        if (!classes)
            return;
        stream_result = reference(PyObject_GetAttrString(classes.get(), "StreamResult"));
        stopped_at = reference(PyObject_GetAttrString(classes.get(), "StoppedAt"));
        not_a_number = reference(PyObject_GetAttrString(classes.get(), "NotANumberError"));
    }

    bool ready() const { return stream_result && stopped_at && not_a_number; }
};

}  // namespace

bool read_call(const char* function, PyObject* const* arguments, Py_ssize_t count, PyObject* names,
               Py_ssize_t positional, const char* keyword, bool& flag)
{
    if (count != positional) {
        PyErr_Format(PyExc_TypeError, "%s expected %zd positional arguments, got %zd", function,
                     positional, count);
        return false;
    }
    const Py_ssize_t keywords = names == nullptr ? 0 : PyTuple_GET_SIZE(names);
    for (Py_ssize_t i = 0; i < keywords; ++i) {
        PyObject* const name = PyTuple_GET_ITEM(names, i);
        if (PyUnicode_CompareWithASCIIString(name, keyword) != 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function,
                         name);
            return false;
        }
        const int truth = PyObject_IsTrue(arguments[count + i]);
        if (truth < 0)
            return false;
        flag = truth != 0;
    }
    return true;
}

std::optional<std::size_t> byte_count(PyObject* result, std::size_t most, const char* method)
{
    if (result == Py_None) {
        PyErr_Format(PyExc_BlockingIOError, "%s() returned None: kuti needs blocking files",
                     method);
        return std::nullopt;
    }
    if (!PyLong_Check(result)) {
        PyErr_Format(PyExc_TypeError, "%s() should return an int, not %.200s", method,
                     Py_TYPE(result)->tp_name);
        return std::nullopt;
    }
    const Py_ssize_t count = PyLong_AsSsize_t(result);
    if (count == -1 && PyErr_Occurred())
        return std::nullopt;
    if (count < 0 || static_cast<std::size_t>(count) > most) {
        PyErr_Format(PyExc_ValueError, "%s() returned %zd, outside 0 to %zu", method, count, most);
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

std::optional<std::size_t> write_some(PyObject* write, std::span<const char> bytes)
{
    const reference chunk(
        PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
    if (!chunk)
        return std::nullopt;
    const reference result(PyObject_CallOneArg(write, chunk.get()));
    if (!result)
        return std::nullopt;
    const std::optional<std::size_t> written = byte_count(result.get(), bytes.size(), "write");
    if (written && *written == 0) {
        PyErr_Format(PyExc_OSError, "write() took none of %zu bytes", bytes.size());
        return std::nullopt;
    }
    return written;
}

PyObject* spell_stream(PyObject*, PyObject* const* arguments, Py_ssize_t count,
                       PyObject* keyword_names)
{
    bool strict = false;
    if (!read_call("spell_stream", arguments, count, keyword_names, 2, "strict", strict))
        return nullptr;
    const result_classes classes;
    if (!classes.ready())
        return nullptr;
    file_bridge bridge(arguments[0], arguments[1]);
    if (!bridge.ready())
        return nullptr;
    stream_report report{};
    try {
        // The library calls back on this thread.
        released_gil gil;
        report = kuti::spell_stream_report(
            [&](std::span<char> buffer) { return gil.hold([&] { return bridge.read(buffer); }); },
            [&](std::span<const char> bytes) {
                return gil.hold([&] { return bridge.write(bytes); });
            });
    } catch (const std::bad_alloc&) {
        bridge.raise_kept_exception();
        return PyErr_NoMemory();
    }
    bridge.flush();
    if (bridge.raise_kept_exception())
        return nullptr;
    const reference lines(PyLong_FromUnsignedLongLong(bridge.lines_written()));
    if (!lines)
        return nullptr;
    switch (report.end) {
    case stream_report::ending::end_of_input:
        return PyObject_CallOneArg(classes.stream_result.get(), lines.get());
    case stream_report::ending::not_a_number:
        break;
    case stream_report::ending::read_error:
    case stream_report::ending::write_error:
        // Not reached: the callbacks fail only with an exception kept.
        PyErr_SetString(PyExc_SystemError, "spell_stream failed without an exception");
        return nullptr;
    }
    const std::string_view token = report.token.text();
    const reference offset(PyLong_FromUnsignedLongLong(report.token.offset));
    const reference bytes(
        PyBytes_FromStringAndSize(token.data(), static_cast<Py_ssize_t>(token.size())));
    if (!offset || !bytes)
        return nullptr;
    if (strict) {
        const reference error(PyObject_CallFunctionObjArgs(classes.not_a_number.get(), offset.get(),
                                                           bytes.get(), lines.get(), nullptr));
        if (error)
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
        return nullptr;
    }
    const reference stopped_at(
        PyObject_CallFunctionObjArgs(classes.stopped_at.get(), offset.get(), bytes.get(), nullptr));
    if (!stopped_at)
        return nullptr;
    return PyObject_CallFunctionObjArgs(classes.stream_result.get(), lines.get(), stopped_at.get(),
                                        nullptr);
}

const char spell_stream_doc[] =
    "spell_stream($module, source, sink, /, *, strict=False)\n--\n\n"
    "Do the kuti program's whole job between two binary files; return the count\n"
    "of lines written, which tells how the run ended.\n"
    "\n"
    "Reads bytes from source, with the first of readinto1(), read1(),\n"
    "readinto() and read() that it has, and writes to sink, with write(), one\n"
    "numbered line for each signed decimal integer, such as\n"
    "b'  2. 6 kuti 17 lakh 34 hajar 9 shata 2\\n' for a second number\n"
    "61734902. The reading rules are the program's: numbers are\n"
    "separated by white space; each is one optional sign directly before one or\n"
    "more decimal digits, wrapping modulo 2**64 beyond the 64-bit range; the\n"
    "run ends at the end of the input or at the first place where no number\n"
    "can be read. The label is the number's position, right-aligned in three\n"
    "places and followed by a full stop; zero and negative values give the\n"
    "label alone.\n"
    "\n"
    "The count is a kuti.StreamResult, an int whose stopped_at is None where\n"
    "the input ended, and where a token that is not a number stopped the run a\n"
    "kuti.StoppedAt: its offset, in bytes from where the call began to read,\n"
    "from 0, and its first bytes, up to the white space or the end of the input\n"
    "after it, at most 40. To have those bytes, the call reads on past the\n"
    "place where the run stopped, as far as that white space, end or 40th byte,\n"
    "after every line is written. With strict=True such a token is an error:\n"
    "once the lines before it are written, kuti.NotANumberError, a ValueError,\n"
    "is raised with the same offset and token, and lines, the count written.\n"
    "\n"
    "Lines go out in large blocks, and all lines spelt so far are written\n"
    "before every read, and the sink flushed (where it has flush()), so a\n"
    "reader of sink never waits for a line whose number is complete; the sink\n"
    "is flushed at the end too. An exception raised by source or sink\n"
    "propagates unchanged, after the lines before it were written; nothing is\n"
    "written, flushed or read after a failed write or flush. Text files are\n"
    "refused with TypeError: give sys.stdin.buffer in place of sys.stdin, and\n"
    "sys.stdout.buffer in place of sys.stdout.\n"
    "\n"
    "write(), readinto1() and readinto() return the count of bytes they took\n"
    "or gave, as a binary file's do; a count below the size written has the\n"
    "rest written again. None, from a non-blocking file, raises\n"
    "BlockingIOError, for kuti needs blocking files; anything else that is not\n"
    "an int, TypeError. The bytearray that readinto1() or readinto() fills\n"
    "cannot be resized meanwhile (BufferError).\n"
    "\n"
    "The GIL is released while the lines are spelt and taken back for each\n"
    "call of source's and sink's methods, so other threads run meanwhile; a\n"
    "signal's handler runs before each read, and an exception it raises ends\n"
    "the run as the source's own would.";

}  // namespace kuti::python
