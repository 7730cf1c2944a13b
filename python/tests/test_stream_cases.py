# The stream's cases of tests/stream_cases.json, which every way in to kuti
# runs, through the package's two: kuti.spell_stream between real files (a
# pipe or a socket that a writer feeds burst by burst, and a pipe that the
# test reads, or a process's sys.stdin.buffer and sys.stdout.buffer), and
# python -m kuti in a process of its own over pipes; each of them also
# strict, where a token that is not a number is an error. At each
# pause the writer waits, before it gives the next burst, for the lines that
# must be out by then to reach the reader.
import errno
import io
import json
import os
import socket
import subprocess
import sys
import threading

import pytest

from conftest import ROOT

CASES = json.loads((ROOT / "tests" / "stream_cases.json").read_text(encoding="utf-8"))["cases"]
NAMES = [case["name"] for case in CASES]

# How long the test waits for anything that should come at once: long, so
# that a loaded machine does not fail it; a fault waits it out.
PATIENCE = 20
# A source pauses at least this long between bursts, so that its reader
# finds nothing to read.
PAUSE = 0.05


def burst_bytes(burst):
    if isinstance(burst, dict):
        return burst["repeat"].encode("latin-1") * burst["times"]
    return burst.encode("latin-1")


def stopped_at(case):
    """The case's stopped_at as spell_stream gives it: None, or (offset,
    token bytes)."""
    where = case["stopped_at"]
    return None if where is None else (where["offset"], burst_bytes(where["token"]))


def strict_message(case):
    """The message of the program's --strict for the case's token, read
    from standard input: every byte outside printable ASCII, the quote and
    the backslash as \\xNN."""
    offset, token = stopped_at(case)
    shown = "".join(chr(b) if 0x20 <= b < 0x7F and b not in b'"\\' else f"\\x{b:02X}" for b in token)
    return f'kuti: standard input: not a number at byte offset {offset}: "{shown}"\n'.encode()


def check_lines(case, output):
    assert output.endswith(b"\n") or output == b""
    lines = output.decode("ascii").split("\n")[:-1]
    if "lines" in case:
        assert lines == case["lines"]
    else:
        assert len(lines) == case["line_count"]
        assert lines[-1] == case["last_line"]


class Drain:
    """Reads a file descriptor to its end on a thread of its own, keeping
    what came, so that the writer of the input never waits on a full
    output pipe."""

    def __init__(self, descriptor):
        self.descriptor = descriptor
        self.data = bytearray()
        self.ended = False
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while chunk := os.read(self.descriptor, 1 << 16):
            with self.changed:
                self.data += chunk
                self.changed.notify_all()
        with self.changed:
            self.ended = True
            self.changed.notify_all()

    def wait_for_lines(self, count):
        with self.changed:
            came = self.changed.wait_for(lambda: self.data.count(b"\n") >= count or self.ended, PATIENCE)
            return came and self.data.count(b"\n") >= count

    def output(self):
        """All that came, once the writer has closed its end."""
        self.thread.join(PATIENCE)
        assert self.ended, "the output did not end"
        return bytes(self.data)


def give_bursts(case, give, drain, run_ended):
    """Gives the case's bursts through give(bytes), pausing between them
    and checking out_before_pause; returns with the source left open."""
    bursts = [burst_bytes(p) for p in case["bursts"]]
    expected = case.get("out_before_pause", [])
    for index, burst in enumerate(bursts):
        if burst and not run_ended():
            give(burst)
        if index + 1 < len(bursts) or case.get("stays_open"):
            run_ended.wait(PAUSE)
            if index < len(expected):
                assert drain.wait_for_lines(expected[index]), (
                    f"{expected[index]} lines should be out before the pause after burst {index + 1}: "
                    f"{bytes(drain.data)!r} is")


class RunEnded(threading.Event):
    def __call__(self):
        return self.is_set()


class FailingAtTheEnd(io.BufferedReader):
    """A buffered file whose reads fail where its input ends."""

    def readinto1(self, buffer):
        given = super().readinto1(buffer)
        if given == 0:
            raise OSError(errno.EIO, "Input/output error")
        return given

    def read1(self, size=-1):
        given = super().read1(size)
        if not given:
            raise OSError(errno.EIO, "Input/output error")
        return given


class PipeSource:
    """A pipe's read end as open(fd, 'rb') makes it, and its write end."""

    def __init__(self, failing):
        read_end, write_end = os.pipe()
        self.file = FailingAtTheEnd(io.FileIO(read_end, "rb")) if failing else open(read_end, "rb")
        self.writer = open(write_end, "wb", buffering=0)

    def give(self, data):
        view = memoryview(data)
        while view:
            view = view[self.writer.write(view):]

    def end(self):
        self.writer.close()

    def close(self):
        self.end()
        self.file.close()


class SocketSource:
    """A connected socket's makefile('rb'), and the socket at the other end."""

    def __init__(self, failing):
        self.ours, self.theirs = socket.socketpair()
        self.file = FailingAtTheEnd(socket.SocketIO(self.theirs, "rb")) if failing else self.theirs.makefile("rb")

    def give(self, data):
        self.ours.sendall(data)

    def end(self):
        if self.ours.fileno() != -1:
            self.ours.shutdown(socket.SHUT_WR)
            self.ours.close()

    def close(self):
        self.end()
        self.file.close()
        self.theirs.close()


SOURCES = {"pipe": PipeSource, "socket": SocketSource}


@pytest.mark.parametrize("strict", [False, True], ids=["", "strict"])
@pytest.mark.parametrize("make_source", SOURCES.values(), ids=SOURCES.keys())
@pytest.mark.parametrize("case", CASES, ids=NAMES)
def test_spell_stream(case, make_source, strict):
    import kuti

    source = make_source(failing=case["end"] == "read_error")
    output, sink_end = os.pipe()
    drain = Drain(output)
    if case["end"] == "write_error":
        os.close(sink_end)
        sink = open("/dev/full", "wb")  # every write fails, with ENOSPC
    else:
        sink = open(sink_end, "wb")
    result = {}
    run_ended = RunEnded()

    def run():
        try:
            result["lines"] = kuti.spell_stream(source.file, sink, strict=strict)
        except BaseException as error:  # noqa: B036: handed to the test's thread
            result["error"] = error
        run_ended.set()

    runner = threading.Thread(target=run, daemon=True)
    runner.start()
    try:
        give_bursts(case, source.give, drain, run_ended)
        if not case.get("stays_open"):
            source.end()
        assert run_ended.wait(PATIENCE), "the run did not end"
        stopped = case["end"] == "finished" and case["stopped_at"] is not None
        if strict and stopped:
            error = result.get("error")
            assert isinstance(error, kuti.NotANumberError), result
            assert (error.offset, error.token) == stopped_at(case)
            result["lines"] = error.lines
        elif case["end"] == "finished":
            assert "error" not in result, result
            assert result["lines"].stopped_at == stopped_at(case)
        if case["end"] == "finished":
            # The sink was flushed at the end: the lines are out before it
            # is closed.
            assert drain.wait_for_lines(result["lines"])
    finally:
        source.end()
        runner.join(PATIENCE)
        source.close()
        try:
            sink.close()
        except OSError:
            pass  # the failed write's bytes are still in its buffer
    output = drain.output()
    if case["end"] == "finished":
        check_lines(case, output)
        assert result["lines"] == output.count(b"\n")
    elif case["end"] == "read_error":
        assert isinstance(result.get("error"), OSError) and result["error"].errno == errno.EIO, result
        check_lines(case, output)
    else:
        assert isinstance(result.get("error"), OSError) and result["error"].errno == errno.ENOSPC, result
        assert output == b""


# Processes whose standard input and output are the pipes: the program's
# own run, and spell_stream on sys.stdin.buffer and sys.stdout.buffer,
# whose exceptions are turned into the program's messages and statuses;
# and both strict.
SPELL_STREAM = """if True:
    import kuti, os, sys
    try:
        kuti.spell_stream(sys.stdin.buffer, sys.stdout.buffer, strict=STRICT)
    except kuti.NotANumberError as error:
        print(f"kuti: standard input: {error}", file=sys.stderr, flush=True)
        sys.exit(3)
    except OSError as error:
        print(f"kuti: write error: {error.strerror}", file=sys.stderr, flush=True)
        os._exit(1)  # sys.stdout still holds the bytes that could not be written
    """
PROCESSES = {
    "python -m kuti": (["-m", "kuti"], False),
    "spell_stream on sys.stdin.buffer": (["-c", SPELL_STREAM.replace("STRICT", "False")], False),
    "python -m kuti --strict": (["-m", "kuti", "--strict"], True),
    "spell_stream strict on sys.stdin.buffer": (["-c", SPELL_STREAM.replace("STRICT", "True")], True),
}


# A process's standard input cannot be made to fail a read from outside it:
# the cases of a failed read are run in-process alone.
PIPE_CASES = [case for case in CASES if case["end"] != "read_error"]


@pytest.mark.parametrize("arguments, strict", PROCESSES.values(), ids=PROCESSES.keys())
@pytest.mark.parametrize("case", PIPE_CASES, ids=[case["name"] for case in PIPE_CASES])
def test_a_process_on_pipes(case, arguments, strict):
    sink = open("/dev/full", "wb") if case["end"] == "write_error" else subprocess.PIPE
    run = subprocess.Popen([sys.executable, *arguments], stdin=subprocess.PIPE, stdout=sink,
                           stderr=subprocess.PIPE)
    drain = Drain(run.stdout.fileno()) if run.stdout else None
    errors = Drain(run.stderr.fileno())
    run_ended = RunEnded()
    watcher = threading.Thread(target=lambda: (run.wait(), run_ended.set()), daemon=True)
    watcher.start()

    def give(data):
        try:
            run.stdin.write(data)
            run.stdin.flush()
        except BrokenPipeError:
            pass  # the run has ended, before the rest of its input

    try:
        give_bursts(case, give, drain, run_ended)
        if not case.get("stays_open"):
            run.stdin.close()
        assert run_ended.wait(PATIENCE), "the run did not end"
    finally:
        if run.poll() is None:
            run.kill()
        run.wait()
        for file in (run.stdin, sink if sink is not subprocess.PIPE else None):
            try:
                if file is not None:
                    file.close()
            except BrokenPipeError:
                pass
    if case["end"] == "finished":
        if strict and case["stopped_at"] is not None:
            assert (run.returncode, errors.output()) == (3, strict_message(case))
        else:
            assert (run.returncode, errors.output()) == (0, b"")
        check_lines(case, drain.output())
    else:
        assert (run.returncode, errors.output()) == (1, b"kuti: write error: No space left on device\n")
