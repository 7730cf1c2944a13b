# The Python examples of the documentation, run as they are written: the
# sessions of doc/python.md and of the README's "Using kuti from Python" as
# doctests, and the shell commands of doc/python.md with the python3 that
# runs these tests first on the PATH.
import doctest
import os
import subprocess
import sys

import pytest

from conftest import ROOT


def text_of(page, section=None):
    """The page's text, or that of its section headed `## section`."""
    text = (ROOT / page).read_text()
    if section is None:
        return text
    start = text.index(f"\n## {section}\n")
    end = text.find("\n## ", start + 1)
    return text[start:] if end < 0 else text[start:end]


def blocks(text, kind):
    """The texts of the fenced blocks whose info string is `kind`."""
    found, current, info = [], None, None
    for line in text.splitlines(keepends=True):
        if line.startswith("```"):
            if current is None:
                current, info = [], line[3:].strip()
            else:
                if info == kind:
                    found.append("".join(current))
                current = None
        elif current is not None:
            current.append(line)
    return found


@pytest.mark.parametrize("page, section, least", [
    ("doc/python.md", None, 10),
    ("README.md", "Using kuti from Python", 2),
])
def test_the_python_sessions(page, section, least):
    sessions = blocks(text_of(page, section), "pycon")
    assert sessions, f"{page} shows no Python session"
    for session in sessions:
        if "import numpy" in session:
            pytest.importorskip("numpy")
        test = doctest.DocTestParser().get_doctest(session, {}, page, page, 0)
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        runner.run(test)
        assert runner.failures == 0 and runner.tries >= least


def test_the_shell_commands():
    shell = [block for block in blocks(text_of("doc/python.md"), "") if block.startswith("$ ")]
    assert shell
    environment = dict(os.environ, PATH=os.path.dirname(sys.executable) + os.pathsep + os.environ["PATH"])
    for block in shell:
        [command, *output] = block.splitlines(keepends=True)
        done = subprocess.run(["bash", "-c", command[2:]], capture_output=True, env=environment)
        assert (done.returncode, done.stdout.decode(), done.stderr) == (0, "".join(output), b"")
