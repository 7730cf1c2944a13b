-- The update of the extension kuti from version 1.0 to 1.0: nothing changes.
-- It is the pattern of the scripts of later versions. A new version N gets
-- kuti--N.sql, the whole of it for CREATE EXTENSION, and kuti--OLD--N.sql,
-- which ALTER EXTENSION kuti UPDATE runs on a database at OLD: functions
-- whose declaration changed are declared again with CREATE OR REPLACE
-- FUNCTION, new ones with CREATE FUNCTION; default_version in kuti.control
-- becomes N.
\echo Use "ALTER EXTENSION kuti UPDATE" to load this file. \quit

CREATE OR REPLACE FUNCTION kuti_spell(bigint) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_bigint'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE OR REPLACE FUNCTION kuti_spell(integer) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_integer'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE OR REPLACE FUNCTION kuti_spell(smallint) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_smallint'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE OR REPLACE FUNCTION kuti_spell(numeric) RETURNS text
AS 'MODULE_PATHNAME', 'kuti_pg_spell_numeric'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE OR REPLACE FUNCTION kuti_lines(text) RETURNS SETOF text
AS 'MODULE_PATHNAME', 'kuti_pg_lines'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
