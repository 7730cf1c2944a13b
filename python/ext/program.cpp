// kuti._kuti.run_program(arguments): the kuti program's run in this process,
// for `python -m kuti` (python/kuti/__main__.py). It is the program's own
// code, kuti::run_program, on the process's standard streams, file
// descriptors 0, 1 and 2: the same lines, messages, statuses and texts.
// And kuti._kuti.not_a_number_text(offset, token), the library's text for a
// token that is not a number, for the message the package writes itself.
#include "extension.hpp"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "program.hpp"
#include "quote.h"

namespace kuti::python {

PyObject* run_program(PyObject*, PyObject* arguments)
{
    const reference sequence(PySequence_Fast(arguments, "run_program() needs a list of arguments"));
    if (!sequence)
        return nullptr;
    // The arguments as the system passed them: str is encoded as os.fsencode
    // does, so that a file name that is not in the locale's encoding
    // round-trips; bytes are taken as they are.
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence.get());
    std::vector<reference> encoded;
    std::vector<const char*> pointers;
    encoded.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* bytes = nullptr;
        if (PyUnicode_FSConverter(PySequence_Fast_GET_ITEM(sequence.get(), i), &bytes) == 0)
            return nullptr;
        encoded.emplace_back(bytes);
        pointers.push_back(PyBytes_AS_STRING(bytes));
    }
    // The run reads and writes the descriptors directly, and may wait on a
    // read: other Python threads go on meanwhile.
    int status = 0;
    Py_BEGIN_ALLOW_THREADS
    status = kuti::run_program(pointers);
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(status);
}

const char run_program_doc[] =
    "run_program($module, arguments, /)\n--\n\n"
    "Run the kuti program with arguments (those after the program's name) on\n"
    "file descriptors 0, 1 and 2, and return its exit status. Python's own\n"
    "buffered sys.stdout and sys.stderr are not flushed first.";

PyObject* not_a_number_text(PyObject*, PyObject* const* arguments, Py_ssize_t count)
{
    if (count != 2) {
        PyErr_Format(PyExc_TypeError, "not_a_number_text() takes 2 arguments (%zd given)", count);
        return nullptr;
    }
    const unsigned long long offset = PyLong_AsUnsignedLongLong(arguments[0]);
    if (offset == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr)
        return nullptr;
    Py_buffer view;
    if (PyObject_GetBuffer(arguments[1], &view, PyBUF_SIMPLE) != 0)
        return nullptr;
    std::string text;
    try {
        text =
            kuti::not_a_number_text(offset, std::string_view(static_cast<const char*>(view.buf),
                                                             static_cast<std::size_t>(view.len)));
    } catch (const std::bad_alloc&) {
        PyBuffer_Release(&view);
        return PyErr_NoMemory();
    }
    PyBuffer_Release(&view);
    return PyUnicode_DecodeASCII(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
}

const char not_a_number_text_doc[] =
    "not_a_number_text($module, offset, token, /)\n--\n\n"
    "What the kuti program says of a token that is not a number, after the\n"
    "input's name: 'not a number at byte offset 2: \"abc\"', the token's bytes\n"
    "shown as the program shows them (printable ASCII as it is, every other byte,\n"
    "the double quote and the backslash as \\xNN), in a str of ASCII.";

}  // namespace kuti::python
