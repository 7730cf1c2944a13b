CREATE EXTENSION kuti;

-- What each function is: immutable, strict, parallel safe; kuti_lines a set.
SELECT p.oid::regprocedure AS function, p.prorettype::regtype AS returns, p.proretset AS set,
       p.provolatile AS volatile, p.proisstrict AS strict, p.proparallel AS parallel
FROM pg_proc AS p JOIN pg_depend AS d ON d.objid = p.oid
WHERE d.refobjid = (SELECT oid FROM pg_extension WHERE extname = 'kuti')
ORDER BY 1::text;

-- Each unit, each boundary between them, zero and below, the extremes.
SELECT v, kuti_spell(v) FROM (VALUES
  (61734902::bigint), (1), (99), (100), (101), (999), (1000), (1001), (99999), (100000),
  (9999999), (10000000), (10000001), (1000000000000), (100000000000000000),
  (9223372036854775807), (0), (-1), (-61734902), (-9223372036854775808)) AS t(v);

-- smallint and integer, as columns and as literals; NULL gives NULL.
SELECT kuti_spell(5) AS literal, kuti_spell(32767::smallint) AS smallint,
       kuti_spell(2147483647) AS integer, kuti_spell(-3::smallint) AS negative;
SELECT kuti_spell(NULL::bigint) IS NULL AS bigint, kuti_spell(NULL::integer) IS NULL AS integer,
       kuti_spell(NULL::smallint) IS NULL AS smallint, kuti_spell(NULL::numeric) IS NULL AS numeric;
SELECT kuti_spell(v) FROM (VALUES (61734902::integer), (NULL), (-7)) AS t(v);

-- numeric: an integral value in bigint's range, whatever its scale, spelt as
-- the bigint; the literal beyond integer's range is numeric.
SELECT v, kuti_spell(v) = kuti_spell(v::bigint) AS same, kuti_spell(v) FROM (VALUES
  (61734902::numeric), (61734902.000), (-0.00), (12345678901234567),
  (9223372036854775807), (-9223372036854775808), (1e15)) AS t(v);
SELECT kuti_spell(9223372036854775807), pg_typeof(9223372036854775807);

-- Every other numeric is an error saying why, with its SQLSTATE: 22003 out
-- of range, 22023 a fraction or NaN.
CREATE FUNCTION pg_temp.error_of(call text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  detail text;
BEGIN
  EXECUTE call;
  RETURN 'no error';
EXCEPTION WHEN OTHERS THEN
  GET STACKED DIAGNOSTICS detail = PG_EXCEPTION_DETAIL;
  RETURN SQLSTATE || ': ' || SQLERRM || coalesce(' (' || nullif(detail, '') || ')', '');
END
$$;
SELECT v, pg_temp.error_of(format('SELECT kuti_spell(%L::numeric)', v)) FROM (VALUES
  ('9223372036854775808'), ('-9223372036854775809'), ('1e30'), ('-1e30'), ('Infinity'),
  ('-Infinity'), ('9223372036854775807.5'), ('0.5'), ('-1.25'), ('61734902.0000001'),
  ('NaN'), ('9223372036854775807'), ('-9223372036854775808.000')) AS t(v);
-- As psql shows the error.
SELECT kuti_spell(12.5);

-- kuti_lines: the program's lines, without their line feeds, numbered from 1,
-- in the order of the text; signs, zero, wrapping modulo 2^64 beyond 64 bits,
-- and any white space between numbers.
SELECT n, line FROM kuti_lines(E'61734902 -5 0\n+12\t\t18446744073709551617\r\n  1000  ')
  WITH ORDINALITY AS t(line, n);
-- The run ends at the first token that is not a number, as the program's does.
SELECT line FROM kuti_lines('1 2 3x 4') AS line;
SELECT line FROM kuti_lines('1 2 - 3') AS line;
SELECT count(*) AS no_lines FROM kuti_lines('');
SELECT count(*) AS no_lines FROM kuti_lines('  ');
SELECT count(*) AS no_lines FROM kuti_lines('x 1 2');
SELECT count(*) AS no_lines FROM kuti_lines(NULL);
-- In the select list.
SELECT kuti_lines('5 6');
-- From each row of a table.
SELECT t.id, l.line FROM (VALUES (1, '7 8'), (2, '100000')) AS t(id, numbers),
  LATERAL kuti_lines(t.numbers) AS l(line) ORDER BY t.id;

-- Many lines, across the library's blocks of output: every line is the
-- number's, with the spelling kuti_spell gives.
SELECT count(*) AS lines,
       count(*) FILTER (WHERE line <> format('%3s.', n) || coalesce(nullif(' ' || kuti_spell(v), ' '), ''))
         AS wrong
FROM kuti_lines((SELECT string_agg(g::text, ' ' ORDER BY g) FROM generate_series(-1000, 298999) AS g))
  WITH ORDINALITY AS t(line, n)
  JOIN LATERAL (SELECT n - 1001 AS v) AS value ON true;

-- A query cancelled while kuti_lines spells ends with the cancel's error, and
-- the session goes on. The query cancels itself as it computes the argument,
-- so that the cancel is taken at the first check for interrupts, which is in
-- kuti_lines' writing of the lines.
SELECT kuti_lines(CASE WHEN pg_cancel_backend(pg_backend_pid()) THEN '1 2 3' END);
SELECT kuti_spell(61734902) AS after_the_cancel;

-- The extension's version, and every function it holds as CREATE EXTENSION
-- declares them: arguments, result, volatility, strictness, parallel safety
-- and whether it returns a set. An update script of a later version must
-- leave a database with these, or say in its own test what it changes.
SELECT extversion FROM pg_extension WHERE extname = 'kuti';
SELECT p.oid::regprocedure AS function, p.prorettype::regtype AS returns, p.provolatile AS volatility,
       p.proisstrict AS strict, p.proparallel AS parallel, p.proretset AS set
FROM pg_depend d JOIN pg_proc p ON d.classid = 'pg_proc'::regclass AND d.objid = p.oid
WHERE d.refclassid = 'pg_extension'::regclass AND d.deptype = 'e'
  AND d.refobjid = (SELECT oid FROM pg_extension WHERE extname = 'kuti')
ORDER BY p.oid::regprocedure::text;
DROP EXTENSION kuti;
