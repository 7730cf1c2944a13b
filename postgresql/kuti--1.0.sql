-- The functions of the extension kuti, version 1.0.
\echo Use "CREATE EXTENSION kuti" to load this file. \quit

CREATE FUNCTION kuti_spell(bigint) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_bigint'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION kuti_spell(bigint) IS
'the value in kuti, lakh, hajar and shata: 6 kuti 17 lakh 34 hajar 9 shata 2 for 61734902; '''' for zero and negative values';

-- An integer or a smallint would reach kuti_spell(bigint) and
-- kuti_spell(numeric) alike by implicit casts, and PostgreSQL would refuse
-- to choose: each has a function of its own, with the same spelling.
CREATE FUNCTION kuti_spell(integer) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_integer'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION kuti_spell(integer) IS 'kuti_spell(bigint) of the value';

CREATE FUNCTION kuti_spell(smallint) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_smallint'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION kuti_spell(smallint) IS 'kuti_spell(bigint) of the value';

CREATE FUNCTION kuti_spell(numeric) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_numeric'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION kuti_spell(numeric) IS
'kuti_spell(bigint) of an integral value in bigint''s range; any other value is an error';

CREATE FUNCTION kuti_lines(text) RETURNS SETOF text
AS 'MODULE_PATHNAME', 'kuti_pg_lines'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION kuti_lines(text) IS
'the kuti program''s lines, without their line feeds, for the numbers of the text, up to the first token that is not a number';
