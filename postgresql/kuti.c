/* The PostgreSQL functions of the extension kuti: kuti_spell of bigint,
 * integer, smallint and numeric, and kuti_lines(text), over the C interface
 * of the library (kuti/kuti.h), which is linked in. kuti--1.0.sql declares
 * them. */
#include "postgres.h"

#include <errno.h>
#include <string.h>

#include "fmgr.h"
#include "funcapi.h"
#include "lib/stringinfo.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/numeric.h"
#include "utils/tuplestore.h"

#include "kuti/kuti.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(kuti_pg_spell_bigint);
PG_FUNCTION_INFO_V1(kuti_pg_spell_integer);
PG_FUNCTION_INFO_V1(kuti_pg_spell_smallint);
PG_FUNCTION_INFO_V1(kuti_pg_spell_numeric);
PG_FUNCTION_INFO_V1(kuti_pg_lines);

/* The spelling of `value` as a new text: "" for zero and negative values.
 * Spelt straight into the text's room, which holds the longest spelling and
 * the NUL that kuti_spell writes after it. */
static text *spelling(int64 value)
{
    text *result = (text *)palloc(VARHDRSZ + KUTI_MAX_SPELLING_SIZE + 1);
    size_t length = kuti_spell(value, VARDATA(result), KUTI_MAX_SPELLING_SIZE + 1);

    SET_VARSIZE(result, VARHDRSZ + length);
    return result;
}

/* kuti_spell(bigint) RETURNS text */
Datum kuti_pg_spell_bigint(PG_FUNCTION_ARGS)
{
    PG_RETURN_TEXT_P(spelling(PG_GETARG_INT64(0)));
}

/* kuti_spell(integer) and kuti_spell(smallint): with kuti_spell(numeric)
 * beside kuti_spell(bigint), PostgreSQL could not choose between the two for
 * an integer or a smallint, as both take it by an implicit cast. */
Datum kuti_pg_spell_integer(PG_FUNCTION_ARGS)
{
    PG_RETURN_TEXT_P(spelling(PG_GETARG_INT32(0)));
}

Datum kuti_pg_spell_smallint(PG_FUNCTION_ARGS)
{
    PG_RETURN_TEXT_P(spelling(PG_GETARG_INT16(0)));
}

/* kuti_spell(numeric) RETURNS text: an integer in bigint's range, or an
 * error saying why the value is not one. */
Datum kuti_pg_spell_numeric(PG_FUNCTION_ARGS)
{
    Numeric value = PG_GETARG_NUMERIC(0);
    Datum whole;

    if (numeric_is_nan(value))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("kuti_spell cannot spell NaN: it is not an integer")));
    if (DatumGetInt32(DirectFunctionCall2(numeric_cmp, NumericGetDatum(value),
                                          NumericGetDatum(int64_to_numeric(PG_INT64_MIN)))) < 0 ||
        DatumGetInt32(DirectFunctionCall2(numeric_cmp, NumericGetDatum(value),
                                          NumericGetDatum(int64_to_numeric(PG_INT64_MAX)))) > 0)
        ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                        errmsg("value is out of range for kuti_spell"),
                        errdetail("kuti_spell spells the integers from %lld to %lld.",
                                  (long long)PG_INT64_MIN, (long long)PG_INT64_MAX)));
    whole = DirectFunctionCall2(numeric_trunc, NumericGetDatum(value), Int32GetDatum(0));
    if (!DatumGetBool(DirectFunctionCall2(numeric_eq, NumericGetDatum(value), whole)))
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("kuti_spell cannot spell a value with a fraction"),
                 errdetail("%s is not an integer.", DatumGetCString(DirectFunctionCall1(
                                                        numeric_out, NumericGetDatum(value))))));
    PG_RETURN_TEXT_P(spelling(DatumGetInt64(DirectFunctionCall1(numeric_int8, whole))));
}

/* kuti_lines' source: the bytes of the argument, read from memory. */
typedef struct TextSource {
    const char *bytes;
    size_t size;
    size_t offset;
} TextSource;

static ptrdiff_t read_text(void *context, char *buffer, size_t size, int *error)
{
    TextSource *source = (TextSource *)context;
    size_t count = source->size - source->offset;

    (void)error;
    if (count > size)
        count = size;
    memcpy(buffer, source->bytes + source->offset, count);
    source->offset += count;
    return (ptrdiff_t)count;
}

/* kuti_lines' sink: cuts the lines at their line feeds into the rows of the
 * result. An error of PostgreSQL (a cancelled query, memory that ran out) is
 * caught here, in C, and kept, so that it never unwinds through the library;
 * the write fails, and kuti_lines raises the error again when the library
 * has returned. */
typedef struct LineSink {
    Tuplestorestate *rows;
    TupleDesc row_type;
    StringInfoData pending; /* the start of a line that a later write ends */
    MemoryContext context;  /* where the sink and the kept error live */
    ErrorData *error;
} LineSink;

static void put_row(LineSink *sink, const char *bytes, size_t size)
{
    Datum values[1];
    bool nulls[1] = {false};
    text *line = cstring_to_text_with_len(bytes, (int)size);

    values[0] = PointerGetDatum(line);
    tuplestore_putvalues(sink->rows, sink->row_type, values, nulls);
    pfree(line);
}

static void put_lines(LineSink *sink, const char *bytes, size_t size)
{
    const char *end = bytes + size;

    CHECK_FOR_INTERRUPTS();
    while (bytes < end) {
        const char *feed = memchr(bytes, '\n', (size_t)(end - bytes));

        if (feed == NULL) {
            appendBinaryStringInfo(&sink->pending, bytes, (int)(end - bytes));
            return;
        }
        if (sink->pending.len == 0) {
            put_row(sink, bytes, (size_t)(feed - bytes));
        } else {
            appendBinaryStringInfo(&sink->pending, bytes, (int)(feed - bytes));
            put_row(sink, sink->pending.data, (size_t)sink->pending.len);
            resetStringInfo(&sink->pending);
        }
        bytes = feed + 1;
    }
}

static int write_lines(void *context, const char *bytes, size_t size)
{
    LineSink *volatile sink = (LineSink *)context;
    volatile int failed = 0;

    PG_TRY();
    {
        put_lines(sink, bytes, size);
    }
    PG_CATCH();
    {
        MemoryContextSwitchTo(sink->context);
        sink->error = CopyErrorData();
        FlushErrorState();
        failed = ECANCELED;
    }
    PG_END_TRY();
    return failed;
}

/* kuti_lines(text) RETURNS SETOF text: the program's lines for the numbers
 * of the text, without their line feeds, up to the first token that is not a
 * number. */
Datum kuti_pg_lines(PG_FUNCTION_ARGS)
{
    ReturnSetInfo *result_info = (ReturnSetInfo *)fcinfo->resultinfo;
    text *input = PG_GETARG_TEXT_PP(0);
    TextSource source;
    LineSink sink;
    MemoryContext caller;
    kuti_stream_result result;

    if (result_info == NULL || !IsA(result_info, ReturnSetInfo))
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("kuti_lines must be called where a set is accepted")));
    if ((result_info->allowedModes & SFRM_Materialize) == 0)
        ereport(ERROR,
                (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                 errmsg("kuti_lines needs a materialized result, which is not allowed here")));

    caller = CurrentMemoryContext;
    MemoryContextSwitchTo(result_info->econtext->ecxt_per_query_memory);
    sink.row_type = CreateTemplateTupleDesc(1);
    TupleDescInitEntry(sink.row_type, (AttrNumber)1, "kuti_lines", TEXTOID, -1, 0);
    sink.rows = tuplestore_begin_heap((result_info->allowedModes & SFRM_Materialize_Random) != 0,
                                      false, work_mem);
    MemoryContextSwitchTo(caller);

    sink.context = caller;
    sink.error = NULL;
    initStringInfo(&sink.pending);
    source.bytes = VARDATA_ANY(input);
    source.size = VARSIZE_ANY_EXHDR(input);
    source.offset = 0;

    result = kuti_spell_stream(read_text, &source, write_lines, &sink);
    if (sink.error != NULL)
        ReThrowError(sink.error);
    if (result.ending != KUTI_FINISHED)
        ereport(ERROR,
                (errcode(result.error == ENOMEM ? ERRCODE_OUT_OF_MEMORY : ERRCODE_INTERNAL_ERROR),
                 errmsg("kuti_lines failed: %s", strerror(result.error))));
    if (sink.pending.len > 0)
        put_row(&sink, sink.pending.data, (size_t)sink.pending.len);

    result_info->returnMode = SFRM_Materialize;
    result_info->setResult = sink.rows;
    result_info->setDesc = sink.row_type;
    return (Datum)0;
}
