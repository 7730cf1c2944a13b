# python -m kuti against the program built from this tree: the same lines,
# messages and statuses on files and standard input, the same texts, the same
# end when the reader leaves; and the version from the project's one place.
import importlib.metadata
import io
import re
import signal
import subprocess
import sys

import kuti
import pytest

from conftest import ROOT

MODULE = [sys.executable, "-m", "kuti"]

# (arguments, standard input), run in a directory holding the files below.
CASES = [
    ([], b"38215 61734902\n"),
    ([], b""),
    ([], b"12abc 5"),
    (["one.txt", "two.txt"], b""),
    (["-", "one.txt", "-"], b"7 8"),
    (["missing.txt", "one.txt"], b""),
    (["directory", "one.txt"], b""),
    (["one.txt", "-x"], b""),
    (["--help"], b""),
    (["--version"], b""),
    (["one.txt", "--help", "-x"], b""),
    (["--", "-x"], b""),
    (["notanumber.txt", "one.txt"], b""),
    ([b"\xff.txt"], b""),
    (["-T", "2", "one.txt", "two.txt"], b""),
    (["--threads=1", "-"], b"5 6"),
    (["-h"], b""),
    (["--thread=2", "one.txt"], b""),
    (["--t", "1", "-"], b"5 6"),
    (["--vers"], b""),
    (["--thread", "one.txt"], b""),
    (["--strict"], b"12abc 5"),
    (["--strict"], b"38215 61734902\n"),
    (["--strict", "one.txt", "notanumber.txt", "two.txt"], b""),
    (["--strict", "-T", "2", "-"], b"1 \x1b[2J\"\\\xe0\xa7\xa9 2"),
    (["--strict", "-"], b"7 " + b"y" * 50),
]


@pytest.fixture
def files(tmp_path):
    (tmp_path / "one.txt").write_bytes(b"38215 61734902")
    (tmp_path / "two.txt").write_bytes(b"-5\n100100\n1000000000000\n")
    (tmp_path / "notanumber.txt").write_bytes(b"1 x 2")
    (tmp_path / "directory").mkdir()
    (tmp_path / "-x").write_bytes(b"99")
    (tmp_path / b"\xff.txt".decode(sys.getfilesystemencoding(), "surrogateescape")).write_bytes(b"7")
    return tmp_path


@pytest.mark.parametrize("arguments, data", CASES)
def test_the_program_own_run(program, files, arguments, data):
    def run(command):
        done = subprocess.run(command + arguments, input=data, capture_output=True, cwd=files)
        return done.returncode, done.stdout, done.stderr

    assert run(MODULE) == run([program])


# Every name and argument that a message repeats is shown as the token of
# --strict is: printable ASCII as it is, every other byte, the double quote
# and the backslash as \xNN, so that no control byte reaches a terminal.
TRY_HELP = b"Try 'kuti --help' for more information.\n"


@pytest.mark.parametrize("arguments, status, message", [
    ([b"no\x1b[2Jsuch"], 1, b"kuti: no\\x1B[2Jsuch: No such file or directory\n"),
    ([b"\xff\"\\\n.txt"], 1, b"kuti: \\xFF\\x22\\x5C\\x0A.txt: No such file or directory\n"),
    (["--strict", "one.txt", b"odd\x1b]0;\x07.txt"], 3,
     b'kuti: odd\\x1B]0;\\x07.txt: not a number at byte offset 2: "\\x9Bx"\n'),
    ([b"--\x1b[2Jx"], 2, b"kuti: unrecognized option '--\\x1B[2Jx'\n" + TRY_HELP),
    ([b"-\xc3\xa9"], 2, b"kuti: unrecognized option '-\\xC3\\xA9'\n" + TRY_HELP),
    (["-T", b"4\x1b[2J"], 2, b"kuti: invalid number of threads '4\\x1B[2J' for '-T'\n" + TRY_HELP),
    ([b"--threads=\t"], 2, b"kuti: invalid number of threads '\\x09' for '--threads'\n" + TRY_HELP),
])
def test_names_and_arguments_in_messages_are_shown_safely(files, arguments, status, message):
    (files / b"odd\x1b]0;\x07.txt".decode(sys.getfilesystemencoding(), "surrogateescape")).write_bytes(
        b"5 \x9bx 6")
    done = subprocess.run(MODULE + arguments, input=b"", capture_output=True, cwd=files)
    assert (done.returncode, done.stderr) == (status, message)
    expected_lines = b"  1. 38 hajar 2 shata 15\n  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n  3. 5\n"
    assert done.stdout == (expected_lines if status == 3 else b"")


# kuti.spell_stream(..., strict=True) tells the token as the program's
# --strict does: its message is the program's, after the input's name.
@pytest.mark.parametrize("data", [b"12abc 5", b"1 2 +-3", b"\x00\x7f\"\\x\t5", b"4 \xef\xbb\xbf" + b"z" * 45])
def test_the_strict_error_is_the_program_s_message(program, data):
    done = subprocess.run([program, "--strict"], input=data, capture_output=True)
    sink = io.BytesIO()
    with pytest.raises(kuti.NotANumberError) as raised:
        kuti.spell_stream(io.BytesIO(data), sink, strict=True)
    assert (3, done.stdout, done.stderr) == (
        done.returncode, sink.getvalue(), f"kuti: standard input: {raised.value}\n".encode())


# What a shell user types: -h for --help, and a long option cut short where
# no other starts the same, as getopt_long takes them. python -m kuti hands
# its arguments to the program's own parser untouched.
@pytest.mark.parametrize("given, meant", [
    (["-h"], ["--help"]),
    (["--he"], ["--help"]),
    (["--vers"], ["--version"]),
    (["--thread=2", "one.txt", "two.txt"], ["--threads=2", "one.txt", "two.txt"]),
    (["--thr", "2", "one.txt"], ["--threads", "2", "one.txt"]),
])
def test_the_short_help_and_abbreviated_long_options(files, given, meant):
    def run(arguments):
        done = subprocess.run(MODULE + arguments, capture_output=True, cwd=files)
        return done.returncode, done.stdout, done.stderr

    expected = run(meant)
    assert expected[0] == 0 and expected[1] and expected[2] == b""
    assert run(given) == expected


def test_a_large_file_and_a_pipe_as_standard_input(program, tmp_path):
    data = b"".join(b"%d\n" % (n * 104729 - 5000) for n in range(200_000))
    (tmp_path / "big.txt").write_bytes(data)
    for arguments, given in (([str(tmp_path / "big.txt")], None), ([], data)):
        outputs = [subprocess.run(command + arguments, input=given, capture_output=True)
                   for command in (MODULE, [program])]
        assert outputs[0].stdout == outputs[1].stdout
        assert outputs[0].returncode == outputs[1].returncode == 0


def test_a_reader_that_leaves_ends_the_run_by_sigpipe(program, tmp_path):
    (tmp_path / "big.txt").write_bytes(b"61734902\n" * 2_000_000)
    for command in (MODULE, [program]):
        run = subprocess.Popen(command + [str(tmp_path / "big.txt")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        run.stdout.read(100)
        run.stdout.close()
        assert run.wait() == -signal.SIGPIPE, command
        assert run.stderr.read() == b""
        run.stderr.close()


def test_python_output_before_the_run_comes_first(tmp_path):
    script = "import sys, runpy; print('before'); sys.argv = ['kuti']; runpy.run_module('kuti', run_name='__main__')"
    done = subprocess.run([sys.executable, "-c", script], input=b"5", capture_output=True)
    assert done.stdout == b"before\n  1. 5\n"


def test_the_version_is_the_project_s():
    text = (ROOT / "CMakeLists.txt").read_text()
    version = re.search(r"^project\(kuti VERSION ([0-9.]+)", text, re.MULTILINE).group(1)
    assert kuti.__version__ == version
    assert importlib.metadata.version("kuti") == version
    done = subprocess.run(MODULE + ["--version"], capture_output=True)
    assert done.stdout.decode().splitlines()[0] == f"kuti {version}"
