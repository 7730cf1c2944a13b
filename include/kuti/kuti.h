/* kuti: spells integers in four units of the South Asian numbering, kuti (ten
 * million), lakh (one hundred thousand), hajar (one thousand) and shata (one
 * hundred). 61734902 is "6 kuti 17 lakh 34 hajar 9 shata 2".
 *
 * The C interface of the library: valid C99 and C++. */
#ifndef KUTI_KUTI_H
#define KUTI_KUTI_H

#include <stddef.h>
#include <stdint.h>

/* What the shared library libkuti.so exports: everything else in it is
 * hidden. Empty where there is no such library (Windows builds are static). */
#ifndef KUTI_API
#if defined(__GNUC__) && !defined(_WIN32)
#define KUTI_API __attribute__((visibility("default")))
#else
#define KUTI_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The longest text kuti_spell gives, without its terminating NUL. */
#define KUTI_MAX_SPELLING_SIZE 65

/* Spells `value` in kuti, lakh, hajar and shata: "6 kuti 17 lakh 34 hajar 9
 * shata 2" for 61734902, "1 lakh kuti" for 1000000000000. Zero and negative
 * values give the empty text "".
 *
 * The contract of snprintf: writes at most `size` bytes into `buffer`, and
 * when `size` is above 0 always ends them with a NUL, cutting the text short
 * where it does not fit. Returns the length of the whole text, without the
 * NUL, whatever `size` is; the text was cut short when that is `size` or
 * more. `buffer` may be NULL when `size` is 0, so kuti_spell(v, NULL, 0)
 * gives the length alone. A buffer of KUTI_MAX_SPELLING_SIZE + 1 bytes holds
 * every text. Safe to call from any number of threads at once. */
KUTI_API size_t kuti_spell(int64_t value, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
