# kuti.spell_stream between Python file objects: the reading rules against
# the plain-Python model through every kind of source, the lines written
# before each read, and exceptions raised by the source or the sink.
import io
import random
import subprocess
import sys

import kuti
import pytest

import plain_spelling

# The reading rules, one input a case.
INPUTS = [
    b"38215 61734902\n",
    b"",
    b" \t\n\v\f\r",
    b"5-3",
    b"3.5 7",
    b"12abc 5",
    b"+7 -0 007 -12 +0",
    b"1\r\n2\v3\f4\t5",
    b"-",
    b"+ 5",
    b"7 -",
    b"9223372036854775807 9223372036854775808 -9223372036854775808 -9223372036854775809",
    b"18446744073709551617 18446744073709551616",
    b"1" * 100 + b" 2",
    b" ".join(b"%d" % n for n in range(1, 1200)),
]


class ReadSource:
    """A source with read() alone, giving at most `most` bytes a call."""

    def __init__(self, data, most=None):
        self.data = io.BytesIO(data)
        self.most = most

    def read(self, size):
        return self.data.read(size if self.most is None else min(size, self.most))


class ReadIntoSource:
    """A source with readinto(), filling at most `most` bytes a call."""

    def __init__(self, data, most=None):
        self.data = io.BytesIO(data)
        self.most = most

    def readinto(self, buffer):
        return self.data.readinto(buffer if self.most is None else memoryview(buffer)[:self.most])


SOURCES = {
    "BytesIO": io.BytesIO,
    "read": ReadSource,
    "readinto": ReadIntoSource,
    "read a byte at a time": lambda data: ReadSource(data, 1),
    "readinto a byte at a time": lambda data: ReadIntoSource(data, 1),
}


@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
@pytest.mark.parametrize("data", INPUTS)
def test_reading_rules(source, data):
    sink = io.BytesIO()
    expected = plain_spelling.lines(data)
    assert kuti.spell_stream(source(data), sink) == expected.count(b"\n")
    assert sink.getvalue() == expected


def test_random_inputs_in_random_pieces():
    rng = random.Random(16)
    pieces = [b" ", b"\n", b"\t", b"-", b"+", b"0", b"007", b"99", b"100000", b"61734902",
              b"9223372036854775807", b"18446744073709551616"]
    for _ in range(200):
        data = b"".join(rng.choice(pieces) for _ in range(rng.randrange(60)))
        if rng.randrange(4) == 0:
            data += b"x 5"
        sink = io.BytesIO()
        kuti.spell_stream(ReadIntoSource(data, rng.randrange(1, 9)), sink)
        assert sink.getvalue() == plain_spelling.lines(data), data


def test_every_line_is_written_before_each_read():
    """At every read, the sink holds the lines of all the numbers whose
    ending line feed has been read."""
    data = b"".join(b"%d\n" % n for n in range(1, 300, 7))

    class Watched(ReadSource):
        def read(self, size):
            given = self.data.tell()
            assert sink.getvalue() == plain_spelling.lines(data[:given].rpartition(b"\n")[0])
            return super().read(size)

    sink = io.BytesIO()
    kuti.spell_stream(Watched(data, 3), sink)
    assert sink.getvalue() == plain_spelling.lines(data)


def test_real_files(tmp_path):
    data = b"".join(b"%d " % (n * 7919) for n in range(100_000))
    (tmp_path / "in").write_bytes(data)
    for buffering in (-1, 0):
        with open(tmp_path / "in", "rb", buffering=buffering) as source, \
             open(tmp_path / "out", "wb", buffering=buffering) as sink:
            assert kuti.spell_stream(source, sink) == 100_000
        assert (tmp_path / "out").read_bytes() == plain_spelling.lines(data)


def test_an_exception_from_the_source_comes_after_the_lines_before_it():
    error = OSError(5, "Input/output error")

    class Failing(ReadSource):
        def read(self, size):
            if self.data.tell() == len(self.data.getvalue()):
                raise error
            return super().read(size)

    sink = io.BytesIO()
    with pytest.raises(OSError) as raised:
        kuti.spell_stream(Failing(b"38215 61734902\n", 4), sink)
    assert raised.value is error
    # With its traceback, down to the line that raised it.
    assert raised.traceback[-1].name == "read" and "raise error" in str(raised.traceback[-1].statement)
    assert sink.getvalue() == plain_spelling.lines(b"38215 61734902")


def test_any_exception_from_the_source_propagates():
    class Interrupted:
        def read(self, size):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        kuti.spell_stream(Interrupted(), io.BytesIO())


def test_nothing_is_written_or_read_after_a_failed_write():
    error = OSError(28, "No space left on device")
    data = b"61734902 " * 200_000
    source = ReadSource(data, 4096)
    writes = []

    class Full:
        def write(self, bytes):
            writes.append(source.data.tell())
            if len(writes) == 2:
                raise error

    with pytest.raises(OSError) as raised:
        kuti.spell_stream(source, Full())
    assert raised.value is error
    assert len(writes) == 2
    assert source.data.tell() == writes[-1]


def test_a_write_failing_after_a_failed_read_has_the_read_as_context():
    """The line of the number that the failed read ended is written after
    it, and that write fails too."""
    read_error, write_error = OSError("read"), OSError("write")

    class Source:
        def __init__(self):
            self.given = False

        def read(self, size):
            if self.given:
                raise read_error
            self.given = True
            return b"1 2"

    class Breaking:
        def __init__(self):
            self.writes = []

        def write(self, bytes):
            self.writes.append(bytes)
            if len(self.writes) == 2:
                raise write_error

    sink = Breaking()
    with pytest.raises(OSError) as raised:
        kuti.spell_stream(Source(), sink)
    assert raised.value is write_error
    assert raised.value.__context__ is read_error
    assert sink.writes == [b"  1. 1\n", b"  2. 2\n"]


def test_short_writes_are_written_again():
    class Raw:
        def __init__(self):
            self.out = bytearray()

        def write(self, bytes):
            self.out += bytes[:7]
            return min(len(bytes), 7)

    data = b"38215 61734902 " * 100
    sink = Raw()
    assert kuti.spell_stream(io.BytesIO(data), sink) == 200
    assert bytes(sink.out) == plain_spelling.lines(data)


def test_a_source_that_keeps_its_buffer_changes_nothing_later():
    kept = []

    class Keeping:
        def readinto(self, buffer):
            for view in kept:
                view[:] = b"9" * len(view)
            kept.append(memoryview(buffer))
            if len(kept) > 1:
                return 0
            buffer[:4] = b"1 2 "
            return 4

    sink = io.BytesIO()
    assert kuti.spell_stream(Keeping(), sink) == 2
    assert sink.getvalue() == b"  1. 1\n  2. 2\n"


@pytest.mark.parametrize("source, sink, error", [
    (io.StringIO("5"), io.BytesIO(), TypeError),
    (io.BytesIO(b"5"), io.StringIO(), TypeError),
    (object(), io.BytesIO(), AttributeError),
    (io.BytesIO(b"5"), object(), AttributeError),
    (ReadSource(b""), io.BytesIO(), None),
])
def test_files_of_the_wrong_kind(source, sink, error):
    if error is None:
        assert kuti.spell_stream(source, sink) == 0
        return
    with pytest.raises(error):
        kuti.spell_stream(source, sink)


# sys.stdin and sys.stdout themselves, as a script would pass them: the
# TypeError says which binary buffer to give instead, and nothing is written.
@pytest.mark.parametrize("source, sink, named", [
    ("sys.stdin", "sys.stdout", "sys.stdin.buffer"),
    ("sys.stdin", "sys.stdout.buffer", "sys.stdin.buffer"),
    ("sys.stdin.buffer", "sys.stdout", "sys.stdout.buffer"),
])
def test_the_standard_text_files_are_refused_naming_their_buffer(source, sink, named):
    script = (f"import sys, kuti\ntry:\n    kuti.spell_stream({source}, {sink})\n"
              "except TypeError as error:\n    sys.exit(f'TypeError: {error}')\n")
    done = subprocess.run([sys.executable, "-c", script], input=b"1 2 3", capture_output=True)
    assert done.returncode == 1 and done.stdout == b""
    assert done.stderr.startswith(b"TypeError: ") and f" {named} ".encode() in done.stderr, done.stderr


@pytest.mark.parametrize("text_source", [True, False])
def test_a_text_file_is_refused_before_anything_is_read(text_source):
    data, written = io.BytesIO(b"1 2 3"), io.BytesIO()
    source = io.TextIOWrapper(data) if text_source else data
    sink = io.TextIOWrapper(written) if not text_source else written
    with pytest.raises(TypeError, match=r"sys\.std(in|out)\.buffer in place of sys\.std(in|out)"):
        kuti.spell_stream(source, sink)
    assert data.tell() == 0 and written.getvalue() == b""


def test_a_source_whose_read_gives_str_is_told_of_the_buffer():
    with pytest.raises(TypeError, match=r"read\(\) returned str.*sys\.stdin\.buffer"):
        kuti.spell_stream(type("Source", (), {"read": lambda self, size: "1 2"})(), io.BytesIO())


def test_the_sink_is_looked_up_before_anything_is_read():
    source = io.BytesIO(b"1 2 3")
    with pytest.raises(AttributeError):
        kuti.spell_stream(source, object())
    assert source.tell() == 0


@pytest.mark.parametrize("method, result, error", [
    ("readinto", 10**6, ValueError),
    ("readinto", -1, ValueError),
    ("readinto", "5", TypeError),
    ("readinto", None, BlockingIOError),
    ("read", b"x" * (1 << 22), ValueError),
    ("read", None, BlockingIOError),
    ("read", "5", TypeError),
])
def test_sources_that_break_the_contract(method, result, error):
    source = type("Source", (), {method: lambda self, _: result})()
    with pytest.raises(error):
        kuti.spell_stream(source, io.BytesIO())


def test_a_sink_that_takes_nothing():
    class Stuck:
        def write(self, bytes):
            return 0

    with pytest.raises(OSError, match="took none"):
        kuti.spell_stream(io.BytesIO(b"5"), Stuck())
