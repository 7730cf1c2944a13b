// What the files of the extension module kuti._kuti share: the owner of a
// Python reference, and the functions that each file gives the module table
// in module.cpp.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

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

// kuti.spell_stream(source, sink, *, strict=False) (stream.cpp): METH_FASTCALL
// with METH_KEYWORDS, the keywords' names in `keyword_names`.
PyObject* spell_stream(PyObject* module, PyObject* const* arguments, Py_ssize_t count,
                       PyObject* keyword_names);
extern const char spell_stream_doc[];

// kuti._kuti.run_program(arguments) (program.cpp).
PyObject* run_program(PyObject* module, PyObject* arguments);
extern const char run_program_doc[];

}  // namespace kuti::python
