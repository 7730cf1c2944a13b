// What the files of the extension module kuti._kuti share: the owner of a
// Python reference, the GIL let go around the library's calls, a raised
// exception kept and raised again, a sink's write, and the functions that
// each file gives the module table in module.cpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>

namespace kuti::python {

// A strong reference owned by one place: dropped when it goes out of scope,
// unless handed on with release().
class reference {
public:
    reference() = default;
    explicit reference(PyObject* owned) : object(owned) {}
    ~reference() { Py_XDECREF(object); }
    reference(const reference&) = delete;
    reference& operator=(const reference&) = delete;
    reference(reference&& other) noexcept : object(other.release()) {}
    reference& operator=(reference&& other) noexcept
    {
        if (this != &other) {
            Py_XDECREF(object);
            object = other.release();
        }
        return *this;
    }

    PyObject* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // Hands the reference on to the caller, who owns it from now on.
    PyObject* release()
    {
        PyObject* const owned = object;
        object = nullptr;
        return owned;
    }

private:
    PyObject* object = nullptr;
};

// The exception just raised, taken out of the interpreter with its traceback;
// none when none was raised. Python 3.12 has a call for it; the calls of the
// interpreters before it are deprecated there.
inline reference take_raised_exception()
{
#if PY_VERSION_HEX >= 0x030C0000
    return reference(PyErr_GetRaisedException());
#else
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const reference owned_type(type), owned_traceback(traceback);
    reference exception(value);
    if (exception && traceback != nullptr)
        PyException_SetTraceback(exception.get(), traceback);
    return exception;
#endif
}

// Raises `exception`, one that take_raised_exception() gave, again: the same
// object, with its traceback.
inline void raise_again(reference exception)
{
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exception.release());  // steals it
#else
    PyObject* const value = exception.release();
    Py_INCREF(Py_TYPE(value));
    PyErr_Restore(reinterpret_cast<PyObject*>(Py_TYPE(value)), value,
                  PyException_GetTraceback(value));  // steals all three
#endif
}

// The GIL, let go by the calling thread for as long as this lives; the
// thread takes it back for each call of hold().
class released_gil {
public:
    released_gil() : state(PyEval_SaveThread()) {}
    ~released_gil() { PyEval_RestoreThread(state); }
    released_gil(const released_gil&) = delete;
    released_gil& operator=(const released_gil&) = delete;

    // call() with the GIL held by the thread that let it go.
    template <typename Call>
    auto hold(Call&& call)
    {
        PyEval_RestoreThread(state);
        const struct let_go_again {
            released_gil& gil;
            ~let_go_again() { gil.state = PyEval_SaveThread(); }
        } again{*this};
        return call();
    }

private:
    PyThreadState* state;
};

// The buffer of an object with the buffer protocol, held for as long as this
// lives. While it is held the object cannot change its size: a bytearray
// resized meanwhile raises BufferError, so the bytes stay where they were.
class held_buffer {
public:
    // Takes the buffer of `object`; when it has none, ready() is false and
    // the exception is set.
    explicit held_buffer(PyObject* object)
        : taken(PyObject_GetBuffer(object, &view, PyBUF_SIMPLE) == 0)
    {
    }
    ~held_buffer()
    {
        if (taken)
            PyBuffer_Release(&view);
    }
    held_buffer(const held_buffer&) = delete;
    held_buffer& operator=(const held_buffer&) = delete;

    bool ready() const { return taken; }
    std::span<const char> bytes() const
    {
        return {static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len)};
    }

private:
    Py_buffer view{};
    bool taken;
};

// The count of bytes in `result`, what `method` of a file returned, which
// must be an int from 0 to `most` (stream.cpp). None, as a non-blocking file
// gives when it can take or give nothing now, raises BlockingIOError: kuti's
// reads and writes wait, so such a file cannot be used. Anything else that
// is not an int raises TypeError, and an int outside the range ValueError;
// the result is then none.
std::optional<std::size_t> byte_count(PyObject* result, std::size_t most, const char* method);

// sink.write(bytes) with `write`, the sink's bound write method (stream.cpp):
// how many of the bytes it took, at least one, by byte_count's rules; none
// with the exception set when it raised, took none or returned what
// byte_count refuses. An int below the size, as from a raw file, leaves the
// rest to write again.
std::optional<std::size_t> write_some(PyObject* write, std::span<const char> bytes);

// Whether a METH_FASTCALL | METH_KEYWORDS call of `function` has
// `positional` positional arguments, the first `count` of `arguments`, and
// for keyword arguments, whose names are `names` and whose values follow the
// positional ones, at most the flag `keyword`=..., whose truth goes in `flag`
// (left as it is without it); if not, TypeError, or the flag's own exception,
// is set (stream.cpp).
bool read_call(const char* function, PyObject* const* arguments, Py_ssize_t count, PyObject* names,
               Py_ssize_t positional, const char* keyword, bool& flag);

// kuti.spell_stream(source, sink, *, strict=False) (stream.cpp): METH_FASTCALL
// with METH_KEYWORDS, the keywords' names in `keyword_names`.
PyObject* spell_stream(PyObject* module, PyObject* const* arguments, Py_ssize_t count,
                       PyObject* keyword_names);
extern const char spell_stream_doc[];

// kuti.survey_piece(data), kuti.after_piece(before, survey, *, last=False)
// and kuti.spell_piece(data, before, target, *, last=False) (pieces.cpp): the
// last two METH_FASTCALL with METH_KEYWORDS.
PyObject* survey_piece(PyObject* module, PyObject* data);
PyObject* after_piece(PyObject* module, PyObject* const* arguments, Py_ssize_t count,
                      PyObject* keyword_names);
PyObject* spell_piece(PyObject* module, PyObject* const* arguments, Py_ssize_t count,
                      PyObject* keyword_names);
extern const char survey_piece_doc[];
extern const char after_piece_doc[];
extern const char spell_piece_doc[];

// kuti._kuti.run_program(arguments) (program.cpp).
PyObject* run_program(PyObject* module, PyObject* arguments);
extern const char run_program_doc[];

// kuti._kuti.not_a_number_text(offset, token) (program.cpp).
PyObject* not_a_number_text(PyObject* module, PyObject* const* arguments, Py_ssize_t count);
extern const char not_a_number_text_doc[];

}  // namespace kuti::python
