# kuti.spell_stream between Python file objects: the reading rules against
# the plain-Python model through every kind of source, the lines written
# before each read, and exceptions raised by the source or the sink.
import io
import os
import pickle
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
    b"4 --5 6",
    b"8 \x00\x1b[2J\"\\ 9",
    b"2 " + b"y" * 39 + b"z 3",
    b"2 " + b"y" * 40 + b"z 3",
    b"5 " * 3000 + b"\xef\xbb\xbf7",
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
    result = kuti.spell_stream(source(data), sink)
    assert result == expected.count(b"\n")
    assert result.stopped_at == plain_spelling.stopped_at(data)
    assert sink.getvalue() == expected


# strict=True: the same lines, and at a token that is not a number the error
# after them, carrying what the result would.
@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
@pytest.mark.parametrize("data", INPUTS)
def test_strict_reading_rules(source, data):
    sink = io.BytesIO()
    expected = plain_spelling.lines(data)
    stopped_at = plain_spelling.stopped_at(data)
    if stopped_at is None:
        result = kuti.spell_stream(source(data), sink, strict=True)
        assert (result, result.stopped_at) == (expected.count(b"\n"), None)
    else:
        with pytest.raises(kuti.NotANumberError) as raised:
            kuti.spell_stream(source(data), sink, strict=True)
        error = raised.value
        assert (error.offset, error.token, error.lines) == (*stopped_at, expected.count(b"\n"))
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
        result = kuti.spell_stream(ReadIntoSource(data, rng.randrange(1, 9)), sink)
        assert sink.getvalue() == plain_spelling.lines(data), data
        assert result.stopped_at == plain_spelling.stopped_at(data), data


def test_the_result_is_the_count_it_always_was():
    stopped = kuti.spell_stream(io.BytesIO(b"38215 61734902 x"), io.BytesIO())
    ended = kuti.spell_stream(io.BytesIO(b"38215 61734902"), io.BytesIO())
    for result in (stopped, ended):
        assert isinstance(result, int) and result == 2 and result + 1 == 3
        assert repr(result) == str(result) == "2" and f"{result:03}" == "002"
        assert type(result.lines) is int and result.lines == 2
        assert pickle.loads(pickle.dumps(result)).stopped_at == result.stopped_at
        with pytest.raises(AttributeError):
            result.stopped_at = None
    assert (ended.stopped_at, stopped.stopped_at) == (None, (15, b"x"))
    assert (stopped.stopped_at.offset, stopped.stopped_at.token) == (15, b"x")


def test_the_offset_counts_from_where_the_call_began_to_read():
    source = io.BytesIO(b"1 2 3 4 x")
    source.seek(4)
    assert kuti.spell_stream(source, io.BytesIO()).stopped_at == (4, b"x")


def test_the_strict_error():
    with pytest.raises(ValueError) as raised:
        kuti.spell_stream(io.BytesIO(b'1 ab\x7f"\\\xe0 2'), io.BytesIO(), strict=True)
    error = raised.value
    assert isinstance(error, kuti.NotANumberError)
    assert str(error) == 'not a number at byte offset 2: "ab\\x7F\\x22\\x5C\\xE0"'
    again = pickle.loads(pickle.dumps(error))
    assert (type(again), again.offset, again.token, again.lines, str(again)) == (
        kuti.NotANumberError, 2, b'ab\x7f"\\\xe0', 1, str(error))


@pytest.mark.parametrize("strict", [False, True])
def test_reading_on_for_the_token(strict):
    """Past the place where the run stopped, the call reads the token's bytes
    alone, up to the white space after it or the 40th byte, and every line is
    written before each of those reads."""
    for data, token in ((b"1 2 abc 3 4", b"abc"), (b"1 2 " + b"y" * 60 + b" 3", b"y" * 40)):
        end = 4 + len(token)
        sink = io.BytesIO()

        class Watched(ReadSource):
            def read(self, size):
                given = self.data.tell()
                assert given < end or (given == end and len(token) < 40), f"read on at {given}"
                if given >= 4:
                    assert sink.getvalue() == b"  1. 1\n  2. 2\n"
                return super().read(size)

        if strict:
            with pytest.raises(kuti.NotANumberError, match="offset 4: "):
                kuti.spell_stream(Watched(data, 1), sink, strict=True)
        else:
            assert kuti.spell_stream(Watched(data, 1), sink).stopped_at == (4, token)
        assert sink.getvalue() == b"  1. 1\n  2. 2\n"


def test_strict_is_a_keyword_alone():
    class Undecided:
        def __bool__(self):
            raise ZeroDivisionError

    source = io.BytesIO(b"1 x")
    with pytest.raises(TypeError, match="unexpected keyword argument 'strikt'"):
        kuti.spell_stream(source, io.BytesIO(), strikt=True)
    with pytest.raises(TypeError, match="2 positional arguments, got 3"):
        kuti.spell_stream(source, io.BytesIO(), True)
    with pytest.raises(ZeroDivisionError):
        kuti.spell_stream(source, io.BytesIO(), strict=Undecided())
    assert source.tell() == 0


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
            return len(bytes)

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
            return len(bytes)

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


def resizing(method, resize):
    """A source whose `method` gives "1 2 " as it should, then resizes the
    buffer it is given with `resize` and returns the size it had."""
    calls = []

    def fill(self, buffer):
        calls.append(len(buffer))
        if len(calls) == 1:
            buffer[:4] = b"1 2 "
            return 4
        size = len(buffer)
        resize(buffer)
        return size

    return type("Source", (), {method: fill})()


def shrink(buffer):
    buffer[:] = b"3 4 "


def grow(buffer):
    buffer.extend(b"5 ")


@pytest.mark.parametrize("method", ["readinto", "readinto1"])
@pytest.mark.parametrize("resize", [shrink, grow], ids=["shrinks", "grows"])
@pytest.mark.parametrize("strict", [False, True])
def test_a_source_cannot_resize_the_buffer_it_fills(method, resize, strict):
    """Were it resized, the bytes past its new end, which the source never
    gave, would be read as the input."""
    sink = io.BytesIO()
    with pytest.raises(BufferError):
        kuti.spell_stream(resizing(method, resize), sink, strict=strict)
    assert sink.getvalue() == b"  1. 1\n  2. 2\n"


# Both calls that write to a binary file: `data` spelt into `sink`.
WRITERS = {
    "spell_stream": lambda data, sink: kuti.spell_stream(io.BytesIO(data), sink),
    "spell_piece": lambda data, sink: kuti.spell_piece(data, kuti.PieceBoundary(), sink, last=True),
}


@pytest.mark.parametrize("call", WRITERS)
@pytest.mark.parametrize("result, error, message", [
    (None, BlockingIOError, r"write\(\) returned None: kuti needs blocking files"),
    (7.0, TypeError, r"write\(\) should return an int, not float"),
    ("7", TypeError, r"write\(\) should return an int, not str"),
    (-1, ValueError, r"write\(\) returned -1, outside 0 to \d+"),
    (10**6, ValueError, r"write\(\) returned 1000000, outside 0 to \d+"),
])
def test_sinks_that_break_the_contract(call, result, error, message):
    """What write() returns is the count of bytes it took, as a binary
    file's write does; nothing is written after one that broke that."""
    calls = []

    class Sink:
        def write(self, data):
            calls.append(bytes(data))
            return result

    with pytest.raises(error, match=message):
        WRITERS[call](b"1 2 3", Sink())
    assert len(calls) == 1 and b"  1. 1\n  2. 2\n  3. 3\n".startswith(calls[0])


@pytest.mark.parametrize("call", WRITERS)
def test_a_raw_sink_on_a_non_blocking_pipe_is_refused(call):
    """A full pipe's raw file takes nothing and returns None: the lines
    after are not lost with a count of success."""
    data = b"61734902 " * 200_000
    expected = plain_spelling.lines(data)
    reading, writing = os.pipe()
    os.set_blocking(writing, False)
    with open(reading, "rb") as reader:
        with open(writing, "wb", buffering=0) as sink:
            with pytest.raises(BlockingIOError, match="kuti needs blocking files"):
                WRITERS[call](data, sink)
        got = reader.read()
    assert 0 < len(got) < len(expected) and expected.startswith(got)

