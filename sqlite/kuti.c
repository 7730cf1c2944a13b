/* The SQLite extension kuti: the function kuti_spell(x), over the C interface
 * of the library (kuti/kuti.h), which is linked in.
 *
 *   .load ./kuti                       in the sqlite3 shell
 *   SELECT kuti_spell(61734902);       6 kuti 17 lakh 34 hajar 9 shata 2
 *
 * An integer gives its spelling ("" for zero and negative values, as the
 * library's), NULL gives NULL, and a text that is a decimal integer, an
 * optional sign and digits within the 64-bit range and nothing else, is taken
 * as that integer. Any other value, a real, a blob or another text, is an
 * error that says what it was, a text's bytes shown as the program shows a
 * token that is not a number. */
#include <stddef.h>
#include <stdint.h>

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "kuti/kuti.h"
#include "quote.h"

static void result_spelling(sqlite3_context *context, sqlite3_int64 value)
{
    char buffer[KUTI_MAX_SPELLING_SIZE + 1];
    size_t length = kuti_spell(value, buffer, sizeof buffer);

    sqlite3_result_text(context, buffer, (int)length, SQLITE_TRANSIENT);
}

/* Reads `text` as a decimal integer: an optional sign and one digit or more,
 * within the 64-bit range, and nothing else. Returns 1 with *value set, or 0. */
static int read_integer(const unsigned char *text, int size, sqlite3_int64 *value)
{
    int at = 0;
    int negative = 0;
    uint64_t magnitude = 0;
    const uint64_t limit = (uint64_t)INT64_MAX;

    if (size > 0 && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == size)
        return 0;
    for (; at < size; ++at) {
        unsigned digit;

        if (text[at] < '0' || text[at] > '9')
            return 0;
        digit = (unsigned)(text[at] - '0');
        if (magnitude > (limit + (uint64_t)negative - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        *value = magnitude == limit + 1 ? INT64_MIN : -(sqlite3_int64)magnitude;
    else
        *value = (sqlite3_int64)magnitude;
    return 1;
}

/* The most bytes of a text that a message shows, as the program shows at
 * most KUTI_TOKEN_SIZE bytes of a token. */
#define SHOWN_BYTES KUTI_TOKEN_SIZE

/* The error for a text that is not a decimal integer: its first SHOWN_BYTES
 * bytes shown between double quotes as the program shows a token (quote.h),
 * so that the message is ASCII whatever the text holds, NUL and bytes that
 * are not UTF-8 too, and names its bytes as they were given. */
static void result_not_an_integer(sqlite3_context *context, const unsigned char *text, int size)
{
    char shown[KUTI_QUOTED_BYTE_SIZE * SHOWN_BYTES];
    size_t shown_size;
    char *message;

    shown_size = kuti_quote_bytes((const char *)text,
                                  size > SHOWN_BYTES ? SHOWN_BYTES : (size_t)size, shown);
    message = sqlite3_mprintf(
        "kuti_spell takes an integer: the text \"%.*s\"%s is not a decimal integer in the 64-bit "
        "range",
        (int)shown_size, shown, size > SHOWN_BYTES ? " (cut short)" : "");
    if (message == NULL) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_error(context, message, -1);
    sqlite3_free(message);
}

static void kuti_spell_function(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    sqlite3_value *argument = arguments[0];
    (void)count;

    switch (sqlite3_value_type(argument)) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
        result_spelling(context, sqlite3_value_int64(argument));
        return;
    case SQLITE_FLOAT:
        sqlite3_result_error(context, "kuti_spell takes an integer, not a real", -1);
        return;
    case SQLITE_BLOB:
        sqlite3_result_error(context, "kuti_spell takes an integer, not a blob", -1);
        return;
    default: {
        const unsigned char *text = sqlite3_value_text(argument);
        int size = sqlite3_value_bytes(argument);
        sqlite3_int64 value;

        if (text == NULL) {
            sqlite3_result_error_nomem(context);
            return;
        }
        if (read_integer(text, size, &value)) {
            result_spelling(context, value);
            return;
        }
        result_not_an_integer(context, text, size);
    }
    }
}

/* The entry point, which SQLite finds by the file's name, kuti.so; the only
 * symbol the extension exports. */
#if defined(_WIN32)
#define KUTI_SQLITE_ENTRY __declspec(dllexport)
#elif defined(__GNUC__)
#define KUTI_SQLITE_ENTRY __attribute__((visibility("default")))
#else
#define KUTI_SQLITE_ENTRY
#endif

KUTI_SQLITE_ENTRY int sqlite3_kuti_init(sqlite3 *db, char **error, const sqlite3_api_routines *api)
{
    SQLITE_EXTENSION_INIT2(api);
    (void)error;
    return sqlite3_create_function(db, "kuti_spell", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, NULL,
                                   kuti_spell_function, NULL, NULL);
}
