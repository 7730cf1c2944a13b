/* kuti: spells integers in four units of the South Asian numbering, kuti (ten
 * million), lakh (one hundred thousand), hajar (one thousand) and shata (one
 * hundred). 61734902 is "6 kuti 17 lakh 34 hajar 9 shata 2".
 *
 * The C interface of the library: valid C99 and C++. It includes
 * kuti/version.h, the version macros KUTI_VERSION_MAJOR, KUTI_VERSION_MINOR,
 * KUTI_VERSION_PATCH and KUTI_VERSION_STRING of these headers. */
#ifndef KUTI_KUTI_H
#define KUTI_KUTI_H

#include <stddef.h>
#include <stdint.h>

#include "kuti/api.h"
#include "kuti/version.h"

/* Marks the functions below as throwing no C++ exception, for C++ callers. */
#ifdef __cplusplus
#define KUTI_NOEXCEPT noexcept
#else
#define KUTI_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library the program runs with, such as "1.2.0": the
 * KUTI_VERSION_STRING of the library's own build, which may differ from the
 * headers' KUTI_VERSION_STRING that the program was compiled with. A static
 * text; never NULL. */
KUTI_API const char *kuti_version(void) KUTI_NOEXCEPT;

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
KUTI_API size_t kuti_spell(int64_t value, char *buffer, size_t size) KUTI_NOEXCEPT;

/* The source of kuti_spell_stream: fills buffer[0, size), where size is
 * above 0, and returns the bytes read (> 0, at most size), 0 at the end of
 * the input, or -1 with *error set to a non-zero code (an errno value, say)
 * when the read failed. It may wait for at least one byte; it is not called
 * again after it returned 0 or -1. */
typedef ptrdiff_t (*kuti_read_callback)(void *context, char *buffer, size_t size, int *error);

/* The sink of kuti_spell_stream: takes all `size` bytes and returns 0, or
 * returns a non-zero error code when it could not. It is not called again
 * after it failed. */
typedef int (*kuti_write_callback)(void *context, const char *bytes, size_t size);

/* How kuti_spell_stream ended. */
enum { KUTI_FINISHED = 0, KUTI_READ_ERROR = 1, KUTI_WRITE_ERROR = 2 };

typedef struct kuti_stream_result {
    int ending;       /* KUTI_FINISHED, KUTI_READ_ERROR or KUTI_WRITE_ERROR */
    int error;        /* the callback's code for the two errors, else 0 */
    uint64_t numbers; /* the lines written */
} kuti_stream_result;

/* How kuti_spell_stream_report ended: KUTI_FINISHED then means the end of the
 * input, and a token that is not a number is told apart. */
enum { KUTI_NOT_A_NUMBER = 3 };

/* The most bytes of a token that kuti_spell_stream_report keeps. */
#define KUTI_TOKEN_SIZE 40

typedef struct kuti_stream_report {
    int ending;       /* KUTI_FINISHED (the end of the input), KUTI_NOT_A_NUMBER,
                         KUTI_READ_ERROR or KUTI_WRITE_ERROR */
    int error;        /* the callback's code for the two errors, else 0 */
    uint64_t numbers; /* the lines written */
    /* For KUTI_NOT_A_NUMBER: the offset of the token's first byte from the
     * start of the input, counted in bytes from 0, and its first bytes, up
     * to the white space or the end of the input after it and at most
     * KUTI_TOKEN_SIZE: token[0, token_size), with no terminating NUL. Any
     * byte may be among them, NUL too. Otherwise 0, 0 and all NULs. */
    uint64_t token_offset;
    size_t token_size;
    char token[KUTI_TOKEN_SIZE];
} kuti_stream_report;

/* The kuti program's whole job, as kuti::spell_stream of kuti.hpp does it:
 * reads signed decimal integers through `read` and writes through `write`
 * one numbered line for each, "  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n" for
 * a second number 61734902. The contexts are handed to their callback
 * untouched. Numbers are separated by white space, each an optional sign
 * directly before decimal digits, wrapping modulo 2^64 beyond 64 bits; the
 * run ends at the end of the input or at the first place where no number can
 * be read, and is then KUTI_FINISHED.
 *
 * Lines go out in large blocks, and all lines spelt so far are written before
 * every call of `read`. A failed read ends the run as KUTI_READ_ERROR with
 * the callback's code, after the lines of the numbers before it are written;
 * a read that returns -1 without setting a code, or a value below -1 or above
 * `size`, is a failed read with the code EIO. A failed write ends it as
 * KUTI_WRITE_ERROR with the callback's code, and `write` is not called again.
 * `numbers` counts the lines that `write` took, whatever the ending.
 *
 * No C++ exception leaves this function. A callback written in C++ that
 * throws has failed, with the code ENOMEM for a std::bad_alloc and EIO for
 * any other exception: a `read` that threw ends the run as KUTI_READ_ERROR,
 * after the lines before it are written, and a `write` that threw as
 * KUTI_WRITE_ERROR, and is not called again. Should memory run out in the
 * library itself, the run ends as KUTI_WRITE_ERROR with the code ENOMEM,
 * after the lines spelt before are written. Safe to call from any number of
 * threads at once, each with callbacks of its own. */
KUTI_API kuti_stream_result kuti_spell_stream(kuti_read_callback read, void *read_context,
                                              kuti_write_callback write,
                                              void *write_context) KUTI_NOEXCEPT;

/* kuti_spell_stream, telling how the run ended: KUTI_NOT_A_NUMBER where a
 * token that is not a number ended it, with the token's offset and first
 * bytes; KUTI_FINISHED only at the end of the input. To take the token's
 * bytes, `read` is called on past the place where the run stopped, after
 * every line is written, until the white space after the token, the end of
 * the input or its KUTI_TOKEN_SIZE-th byte; a read that fails then ends
 * nothing more, the run being over.
 *
 * A function of its own, since kuti_stream_result is returned by value:
 * its size is built into every program compiled against an earlier kuti.h,
 * and could not grow. Such programs keep calling kuti_spell_stream, whose
 * results are as before. Everything else is as kuti_spell_stream. Since
 * libkuti 1.3. */
KUTI_API kuti_stream_report kuti_spell_stream_report(kuti_read_callback read, void *read_context,
                                                     kuti_write_callback write,
                                                     void *write_context) KUTI_NOEXCEPT;

/* Pieces of a larger input, cut anywhere, each spelt on its own: the calls
 * of kuti::survey_piece, kuti::after_piece and kuti::spell_piece of
 * kuti.hpp, which says how the three go together, and which surveys and
 * boundaries no piece could give: those are refused here with EINVAL. A
 * number's line belongs to the piece in which the number ends. Since
 * libkuti 1.4. */

/* Where the reading stands at a place in the input. */
enum { KUTI_BETWEEN = 0, KUTI_SIGN = 1, KUTI_DIGITS = 2, KUTI_STOPPED = 3 };

/* What one piece holds, whatever comes before it. */
typedef struct kuti_piece_survey {
    uint64_t size;        /* the piece's bytes */
    uint64_t lead_digits; /* how many digits it starts with, 0 to size */
    uint64_t lead_value;  /* their value, modulo 2^64 */
    /* The bytes after the lead digits, read from between numbers: */
    uint64_t numbers;   /* the numbers that end in them */
    int reading;        /* KUTI_BETWEEN, KUTI_SIGN, KUTI_DIGITS or KUTI_STOPPED at the end */
    int negative;       /* KUTI_SIGN or KUTI_DIGITS: 1 after a minus sign, else 0 */
    uint64_t magnitude; /* KUTI_DIGITS: the digits so far, modulo 2^64 */
    uint64_t offset;    /* KUTI_SIGN: the sign's offset in the piece; KUTI_STOPPED: the token's */
} kuti_piece_survey;

/* The reading at the place between two pieces. All zeros (KUTI_BETWEEN) is
 * the start of the input. */
typedef struct kuti_piece_boundary {
    uint64_t offset;       /* of the place, in bytes from the start of the input */
    uint64_t lines;        /* the lines of the numbers that ended before it */
    int reading;           /* KUTI_BETWEEN, KUTI_SIGN, KUTI_DIGITS or KUTI_STOPPED */
    int negative;          /* KUTI_SIGN or KUTI_DIGITS: 1 after a minus sign, else 0 */
    uint64_t magnitude;    /* KUTI_DIGITS: the digits so far, modulo 2^64 */
    uint64_t token_offset; /* KUTI_SIGN: the sign's offset; KUTI_STOPPED: the token's */
} kuti_piece_boundary;

/* The first pass over the piece bytes[0, size): what it holds, into
 * *survey. `bytes` may be NULL when `size` is 0. Returns 0, or ENOMEM should
 * memory run out, leaving *survey as it was. */
KUTI_API int kuti_survey_piece(const char *bytes, size_t size,
                               kuti_piece_survey *survey) KUTI_NOEXCEPT;

/* The boundary after a piece, from the boundary `before` it and its survey,
 * into *after (which may be *before); `last` non-zero when the input ends
 * with this piece. Returns 0, or EINVAL, leaving *after as it was, where
 * either is one that no piece could give (a reading outside the four above,
 * say) or the piece would take the offset past 2^64 (or ENOMEM, should
 * memory run out as it is refused). */
KUTI_API int kuti_after_piece(const kuti_piece_boundary *before, const kuti_piece_survey *piece,
                              int last, kuti_piece_boundary *after) KUTI_NOEXCEPT;

/* The second pass: writes through `write` the lines of the numbers that end
 * in the piece bytes[0, size), labelled on from before->lines; `last` as
 * for kuti_after_piece. Returns KUTI_FINISHED, or KUTI_WRITE_ERROR with the
 * callback's code (ENOMEM should memory run out, EIO for a C++ exception
 * that is no std::bad_alloc), and in `numbers` the lines `write` took; or,
 * having written nothing, KUTI_READ_ERROR with EINVAL where *before is a
 * boundary that no piece could give or the piece would take the offset past
 * 2^64. */
KUTI_API kuti_stream_result kuti_spell_piece(const char *bytes, size_t size,
                                             const kuti_piece_boundary *before, int last,
                                             kuti_write_callback write,
                                             void *write_context) KUTI_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
