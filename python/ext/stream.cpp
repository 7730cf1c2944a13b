// kuti.spell_stream(source, sink): the library's stream engine,
// kuti::spell_stream, between two Python binary file objects.
//
// The engine runs on the calling thread, which holds the GIL throughout: it
// calls back into Python for every read and write, and spelling between them
// is too quick to be worth letting the GIL go. An exception raised by a read
// or a write is taken out of the interpreter and kept while the engine ends
// its run (after a failed read, it still writes the lines before it), and is
// raised again, the same object, once the engine has returned.
#include "extension.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "kuti/kuti.hpp"

namespace kuti::python {
namespace {

// The error code the callbacks give the engine when a Python exception ended
// the call; the exception itself is what the caller sees.
constexpr int python_error = EIO;

// Reads from `source` and writes to `sink` for the engine, and keeps the
// exception that either raised.
class file_bridge {
public:
    // Looks up the methods; when one is missing, ready() is false and the
    // exception is set.
    file_bridge(PyObject* source, PyObject* sink)
    {
        readinto = reference(PyObject_GetAttrString(source, "readinto"));
        if (!readinto) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError))
                return;
            PyErr_Clear();
            read_method = reference(PyObject_GetAttrString(source, "read"));
        }
        if (readinto || read_method)
            write_method = reference(PyObject_GetAttrString(sink, "write"));
    }

    bool ready() const { return (readinto || read_method) && write_method; }

    io_result read(std::span<char> buffer)
    {
        // Nothing more is read after a failed write: the run is over.
        if (write_failed)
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
        while (!bytes.empty()) {
            const std::optional<std::size_t> written = write_some(bytes);
            if (!written) {
                write_failed = true;
                return keep_exception();
            }
            lines += static_cast<std::uint64_t>(std::count(bytes.data(), bytes.data() + *written, '\n'));
            bytes = bytes.subspan(*written);
        }
        return 0;
    }

    // Raises the exception kept from a read or a write, if there was one.
    bool raise_kept_exception()
    {
        if (!kept)
            return false;
        PyObject* const exception = kept.release();
        Py_INCREF(Py_TYPE(exception));
        PyErr_Restore(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception,
                      PyException_GetTraceback(exception));
        return true;
    }

    std::uint64_t lines_written() const { return lines; }

private:
    // source.readinto(bytearray), copied into `buffer`: the bytes it gave.
    // The source fills a bytearray of the bridge's own, not a memoryview of
    // the engine's buffer: a source could keep a view made from that, which
    // would outlive the buffer (memoryview(view) survives view.release()).
    // The copy costs little beside the call; a new bytearray is made only
    // when the engine asks for another size.
    std::optional<std::size_t> read_into(std::span<char> buffer)
    {
        const auto size = static_cast<Py_ssize_t>(buffer.size());
        if (!scratch || PyByteArray_GET_SIZE(scratch.get()) != size) {
            scratch = reference(PyByteArray_FromStringAndSize(nullptr, size));
            if (!scratch)
                return std::nullopt;
        }
        const reference result(PyObject_CallOneArg(readinto.get(), scratch.get()));
        if (!result)
            return std::nullopt;
        const std::optional<std::size_t> bytes = byte_count(result.get(), buffer.size(), "readinto");
        if (bytes)
            std::memcpy(buffer.data(), PyByteArray_AS_STRING(scratch.get()), *bytes);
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
            return no_data_now("read");
        Py_buffer bytes;
        if (PyObject_GetBuffer(result.get(), &bytes, PyBUF_SIMPLE) < 0)
            return std::nullopt;
        const auto length = static_cast<std::size_t>(bytes.len);
        if (length <= buffer.size())
            std::memcpy(buffer.data(), bytes.buf, length);
        PyBuffer_Release(&bytes);
        if (length > buffer.size()) {
            PyErr_Format(PyExc_ValueError, "read(%zu) returned %zu bytes", buffer.size(), length);
            return std::nullopt;
        }
        return length;
    }

    // sink.write(bytes): how many it took. A result that is not an int, as
    // from most write methods written in Python, means all of them, as
    // shutil.copyfileobj takes it; an int below the size, as from a raw file,
    // leaves the rest to write again.
    std::optional<std::size_t> write_some(std::span<const char> bytes)
    {
        const reference chunk(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
        if (!chunk)
            return std::nullopt;
        const reference result(PyObject_CallOneArg(write_method.get(), chunk.get()));
        if (!result)
            return std::nullopt;
        if (!PyLong_Check(result.get()))
            return bytes.size();
        const std::optional<std::size_t> written = byte_count(result.get(), bytes.size(), "write");
        if (written && *written == 0) {
            PyErr_Format(PyExc_OSError, "write() took none of %zu bytes", bytes.size());
            return std::nullopt;
        }
        return written;
    }

    // The count of bytes in `result`, the int returned by `method`, which
    // must lie between 0 and `most`.
    static std::optional<std::size_t> byte_count(PyObject* result, std::size_t most, const char* method)
    {
        if (result == Py_None)
            return no_data_now(method);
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

    // None from a non-blocking file that has nothing now: the engine's reads
    // and writes wait, so such a file cannot be used.
    static std::optional<std::size_t> no_data_now(const char* method)
    {
        PyErr_Format(PyExc_BlockingIOError, "%s() returned None: spell_stream needs blocking files", method);
        return std::nullopt;
    }

    io_result failed_read() { return {0, keep_exception()}; }

    // Takes the exception just raised out of the interpreter, so that the
    // engine's last writes run without one pending. Should a write fail after
    // a failed read, the write's exception is raised with the read's as its
    // __context__, as Python chains an exception raised while handling one.
    int keep_exception()
    {
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        const reference owned_type(type), owned_traceback(traceback);
        reference exception(value);
        if (exception && traceback != nullptr)
            PyException_SetTraceback(exception.get(), traceback);
        if (exception && kept)
            PyException_SetContext(exception.get(), kept.release());  // steals it
        kept = std::move(exception);
        return python_error;
    }

    reference readinto;
    reference read_method;
    reference write_method;
    reference scratch;  // the bytearray that readinto fills
    reference kept;     // the exception, with its traceback
    bool write_failed = false;
    std::uint64_t lines = 0;
};

}  // namespace

PyObject* spell_stream(PyObject*, PyObject* const* arguments, Py_ssize_t count)
{
    if (count != 2) {
        PyErr_Format(PyExc_TypeError, "spell_stream expected 2 arguments, got %zd", count);
        return nullptr;
    }
    file_bridge bridge(arguments[0], arguments[1]);
    if (!bridge.ready())
        return nullptr;
    run_outcome outcome{};
    try {
        outcome = kuti::spell_stream([&bridge](std::span<char> buffer) { return bridge.read(buffer); },
                                     [&bridge](std::span<const char> bytes) { return bridge.write(bytes); });
    } catch (const std::bad_alloc&) {
        bridge.raise_kept_exception();
        return PyErr_NoMemory();
    }
    if (bridge.raise_kept_exception())
        return nullptr;
    if (outcome.end != run_outcome::ending::finished) {
        // Not reached: the callbacks fail only with an exception kept.
        PyErr_SetString(PyExc_SystemError, "spell_stream failed without an exception");
        return nullptr;
    }
    return PyLong_FromUnsignedLongLong(bridge.lines_written());
}

const char spell_stream_doc[] =
    "spell_stream($module, source, sink, /)\n--\n\n"
    "Do the kuti program's whole job between two binary files; return the count\n"
    "of lines written.\n"
    "\n"
    "Reads bytes from source (with readinto() where it has one, else read())\n"
    "and writes to sink (with write()) one numbered line for each signed\n"
    "decimal integer, such as b'  2. 6 kuti 17 lakh 34 hajar 9 shata 2\\n' for a\n"
    "second number 61734902. The reading rules are the program's: numbers are\n"
    "separated by white space; each is one optional sign directly before one or\n"
    "more decimal digits, wrapping modulo 2**64 beyond the 64-bit range; the\n"
    "run ends at the end of the input or at the first place where no number\n"
    "can be read. The label is the number's position, right-aligned in three\n"
    "places and followed by a full stop; zero and negative values give the\n"
    "label alone.\n"
    "\n"
    "Lines go out in large blocks, and all lines spelt so far are written\n"
    "before every read, so a reader of sink never waits for a line whose number\n"
    "is complete. An exception raised by source or sink propagates unchanged,\n"
    "after the lines before it were written; nothing is written after a failed\n"
    "write.";

}  // namespace kuti::python
