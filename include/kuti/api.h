/* KUTI_API, the mark of what the shared library libkuti.so exports: the
 * functions declared in kuti/kuti.h and kuti/kuti.hpp, which both include
 * this header; everything else in the library is hidden. Empty where there
 * is no such library (Windows builds are static). A build may define
 * KUTI_API itself before including the headers. Valid C99 and C++. */
#ifndef KUTI_API_H
#define KUTI_API_H

#ifndef KUTI_API
#if defined(__GNUC__) && !defined(_WIN32)
#define KUTI_API __attribute__((visibility("default")))
#else
#define KUTI_API
#endif
#endif

#endif
