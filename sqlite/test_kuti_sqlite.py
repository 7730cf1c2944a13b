"""The SQLite extension kuti.so from Python's sqlite3, loaded with
enable_load_extension: kuti_spell against the kuti program, and its errors.

KUTI_SQLITE_EXTENSION names the extension and KUTI_PROGRAM the program;
CTest sets both (sqlite/CMakeLists.txt)."""

import os
import pathlib
import random
import sqlite3
import subprocess
import sys

import pytest

EXTENSION = os.environ["KUTI_SQLITE_EXTENSION"]
PROGRAM = os.environ["KUTI_PROGRAM"]
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


@pytest.fixture
def db():
    connection = sqlite3.connect(":memory:")
    connection.enable_load_extension(True)
    connection.load_extension(EXTENSION)
    connection.enable_load_extension(False)
    yield connection
    connection.close()


def program_spellings(values):
    """The spellings that the program's lines give, in order."""
    text = "".join(f"{v}\n" for v in values)
    out = subprocess.run([PROGRAM], input=text, capture_output=True, text=True, check=True).stdout
    return [line.split(".", 1)[1].lstrip(" ") for line in out.splitlines()]


def test_integers_are_spelt_as_the_program_spells_them(db):
    rng = random.Random(61734902)
    values = [0, 1, -1, INT64_MIN, INT64_MAX, 100, 1000, 100000, 10**7, 10**12, 10**14]
    values += [rng.randint(INT64_MIN, INT64_MAX) for _ in range(2000)]
    values += [rng.randint(0, 10 ** rng.randint(1, 18)) for _ in range(8000)]
    db.execute("CREATE TABLE t (n INTEGER PRIMARY KEY, v INTEGER)")
    db.executemany("INSERT INTO t (v) VALUES (?)", ((v,) for v in values))
    got = [row[0] for row in db.execute("SELECT kuti_spell(v) FROM t ORDER BY n")]
    assert got == program_spellings(values)
    # The same values as text are taken as the integers they hold.
    got_from_text = [row[0] for row in db.execute("SELECT kuti_spell(CAST(v AS TEXT)) FROM t ORDER BY n")]
    assert got_from_text == got


@pytest.mark.parametrize(
    "argument, spelling",
    [
        (None, None),
        (61734902, "6 kuti 17 lakh 34 hajar 9 shata 2"),
        ("61734902", "6 kuti 17 lakh 34 hajar 9 shata 2"),
        ("+100", "1 shata"),
        ("-100", ""),
        ("0", ""),
        ("9223372036854775807", "9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7"),
        ("-9223372036854775808", ""),
    ],
)
def test_null_and_integer_text(db, argument, spelling):
    assert db.execute("SELECT kuti_spell(?)", (argument,)).fetchone()[0] == spelling


@pytest.mark.parametrize(
    "argument, message",
    [
        (2.5, "kuti_spell takes an integer, not a real"),
        (3.0, "kuti_spell takes an integer, not a real"),
        (b"12", "kuti_spell takes an integer, not a blob"),
        ("12.0", 'the text "12.0" is not a decimal integer in the 64-bit range'),
        ("1e3", 'the text "1e3" is not'),
        ("9223372036854775808", 'the text "9223372036854775808" is not'),
        ("-9223372036854775809", 'the text "-9223372036854775809" is not'),
        ("", 'the text "" is not'),
        ("-", 'the text "-" is not'),
        ("12 ", 'the text "12 " is not'),
        ("1\x002", 'the text "1\\x002" is not a decimal integer'),
        ("it's", 'the text "it\'s" is not'),
        ('a"b\\c', 'the text "a\\x22b\\x5Cc" is not'),
        ("\x1b[2J\r\n", 'the text "\\x1B[2J\\x0D\\x0A" is not'),
        ("৬১৭", 'the text "\\xE0\\xA7\\xAC\\xE0\\xA7\\xA7\\xE0\\xA7\\xAD" is not'),
        ("1" * 40, 'the text "' + "1" * 40 + '" is not'),
        ("1" * 50, 'the text "' + "1" * 40 + '" (cut short) is not'),
        # Cut at the 40th byte, inside a character: the bytes as they are.
        ("1" * 39 + "৬", 'the text "' + "1" * 39 + '\\xE0" (cut short) is not'),
    ],
)
def test_anything_else_is_an_error_saying_what_it_was(db, argument, message):
    with pytest.raises(sqlite3.OperationalError) as error:
        db.execute("SELECT kuti_spell(?)", (argument,)).fetchone()
    assert message in str(error.value)


@pytest.mark.parametrize(
    "expression, shown",
    [
        # A NUL inside the text, which a C string would end at.
        ("cast(x'310032' as text)", '"1\\x002"'),
        # Bytes that are not UTF-8: the message is still a str.
        ("cast(x'31ff' as text)", '"1\\xFF"'),
        ("cast(x'c0afe0' as text)", '"\\xC0\\xAF\\xE0"'),
        # A control sequence, which a terminal would obey.
        ("char(27) || '[2J'", '"\\x1B[2J"'),
        ("char(7, 127, 128)", '"\\x07\\x7F\\xC2\\x80"'),
    ],
)
def test_a_text_of_any_bytes_is_named_in_ascii(db, expression, shown):
    with pytest.raises(sqlite3.OperationalError) as error:
        db.execute(f"SELECT kuti_spell({expression})").fetchone()
    message = str(error.value)
    assert message == f"kuti_spell takes an integer: the text {shown} is not a decimal integer in the 64-bit range"
    assert message.isascii() and message.isprintable()


def test_deterministic_and_innocuous(db):
    # An index on an expression needs a deterministic function, and a schema
    # that is not trusted may call only innocuous ones.
    db.execute("PRAGMA trusted_schema = OFF")
    db.execute("CREATE TABLE amounts (amount INTEGER)")
    db.execute("CREATE INDEX amounts_words ON amounts (kuti_spell(amount))")
    db.execute("CREATE VIEW amounts_in_words AS SELECT amount, kuti_spell(amount) AS words FROM amounts")
    db.executemany("INSERT INTO amounts VALUES (?)", [(101,), (1000,)])
    assert db.execute("SELECT words FROM amounts_in_words ORDER BY amount").fetchall() == [
        ("1 shata 1",),
        ("1 hajar",),
    ]
    assert db.execute("SELECT amount FROM amounts WHERE kuti_spell(amount) = '1 hajar'").fetchall() == [(1000,)]


def test_the_pages_python_example_spells_and_leaves_no_file(tmp_path):
    """doc/sql.md's Python example, run as written but for the extension's
    path, which is this build's: it prints its comment's spelling and makes
    no file where it runs."""
    page = (pathlib.Path(__file__).parent.parent / "doc" / "sql.md").read_text()
    [example] = [block.split("\n", 1)[1] for block in page.split("```")[1::2] if block.startswith("python\n")]
    assert "build/sqlite/kuti.so" in example
    example = example.replace("build/sqlite/kuti.so", EXTENSION)
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True, text=True)
    assert (done.returncode, done.stdout, done.stderr) == (0, "38 hajar 2 shata 15\n", "")
    assert list(tmp_path.iterdir()) == []
