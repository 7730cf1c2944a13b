#!/bin/sh
# The SQLite extension in the sqlite3 shell: loaded with .load by its file
# name alone (so that the shell finds the entry point sqlite3_kuti_init by
# that name), its results against shell_test.expected, and its errors.
#
# usage: shell_test.sh SQLITE3 EXTENSION EXPECTED
set -eu
sqlite3=$1
extension=${2%.so}
expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The shell splits a dot-command's arguments at white space: .load gets the
# extension's path in double quotes, inside which it reads backslash escapes.
load_command() {
  printf '.load "%s"' "$(printf '%s' "$1" | sed 's/[\\"]/\\&/g')"
}
load=$(load_command "$extension")

# Spellings, NULL, text taken as an integer; then a table whose generated
# column calls kuti_spell with trusted_schema off, which SQLite allows only
# for a deterministic (generated columns) and innocuous (untrusted schema)
# function.
shell_status=0
"$sqlite3" -batch -bail :memory: >"$work/out" 2>&1 <<SQL || shell_status=$?
$load
.mode list
.nullvalue NULL
SELECT kuti_spell(61734902);
SELECT kuti_spell(9223372036854775807);
SELECT '[' || kuti_spell(0) || '|' || kuti_spell(-5) || '|' || kuti_spell(-9223372036854775808) || ']';
SELECT kuti_spell(NULL);
SELECT kuti_spell('100000') || '|' || kuti_spell('+1000') || '|' || kuti_spell('-61734902') || '|' || kuti_spell('-9223372036854775808');
PRAGMA trusted_schema = OFF;
CREATE TABLE amounts (amount INTEGER, words TEXT GENERATED ALWAYS AS (kuti_spell(amount)));
INSERT INTO amounts (amount) VALUES (1000000000000), (101), (NULL);
SELECT amount, words FROM amounts;
SQL
if ! diff -u "$expected" "$work/out"; then
  echo "the shell's output differs from $expected" >&2
  exit 1
fi
if [ "$shell_status" -ne 0 ]; then
  echo "the shell exited with status $shell_status, its output as expected" >&2
  exit 1
fi

# Loaded as well from a folder whose name has spaces, double quotes and a
# backslash, as a clone's may.
odd="$work/a \"folder\" with spaces\\"
mkdir "$odd"
cp "$2" "$odd/kuti.so"
if ! "$sqlite3" -batch :memory: "$(load_command "$odd/kuti")" "SELECT kuti_spell(61734902);" \
  >"$work/out" 2>&1 || ! head -n 1 "$expected" | cmp -s - "$work/out"; then
  echo "loaded from $odd, the shell wrote: $(cat "$work/out")" >&2
  exit 1
fi

# Each bad argument fails its statement with the extension's message.
status=0
check_error() {
  if "$sqlite3" -batch :memory: "$load" "SELECT kuti_spell($1);" >"$work/out" 2>&1; then
    echo "kuti_spell($1) did not fail: $(cat "$work/out")" >&2
    status=1
  elif ! grep -qF -- "$2" "$work/out"; then
    echo "kuti_spell($1) failed without \"$2\": $(cat "$work/out")" >&2
    status=1
  fi
}
check_error 2.5 "kuti_spell takes an integer, not a real"
check_error 2.0 "kuti_spell takes an integer, not a real"
check_error "x'3132'" "kuti_spell takes an integer, not a blob"
check_error "'12abc'" 'the text "12abc" is not a decimal integer in the 64-bit range'
check_error "'9223372036854775808'" 'the text "9223372036854775808" is not'
check_error "''" 'the text "" is not'
check_error "' 12'" 'the text " 12" is not'
# Every byte outside printable ASCII, the quote and the backslash as \xNN,
# so that no control byte reaches the terminal: a NUL, a byte that is not
# UTF-8, a control sequence.
check_error "cast(x'310032' as text)" 'the text "1\x002" is not'
check_error "cast(x'31ff' as text)" 'the text "1\xFF" is not'
check_error "char(27) || '[2J\"\\'" 'the text "\x1B[2J\x22\x5C" is not'
exit "$status"
