# The Python examples of the documentation, run as they are written, in the
# venv that doc/python.md tells its reader to make: the venv is made here by
# the page's own commands (those of its "Installing"), with a new $HOME, from
# this tree. The sessions of doc/python.md and of the README's "Using kuti
# from Python" run in it as doctests, and the shell commands of
# doc/python.md with its python3 first on the PATH.
import os
import subprocess
import sys

import pytest

from conftest import ROOT

# Runs the doctest session given on standard input; its last line is
# "FAILURES TRIES".
RUNNER = """
import doctest, sys
session = sys.stdin.read()
test = doctest.DocTestParser().get_doctest(session, {}, "session", "session", 0)
runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
runner.run(test)
print(runner.failures, runner.tries)
"""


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


# What the page's venv must see of Debian's packages, for its examples.
DEBIAN_MODULES = "import numpy, dask, distributed, pandas"


def other_python():
    """The interpreter that `python3` on the caller's PATH runs, where that is
    not Debian's /usr/bin/python3 (pyenv's, conda's, one built by hand), as
    its real executable; or None."""
    try:
        done = subprocess.run(["python3", "-c", "import sys; print(sys._base_executable, sys.base_prefix)"],
                              capture_output=True, text=True)
    except FileNotFoundError:
        return None
    if done.returncode != 0:
        return None
    executable, prefix = done.stdout.split()
    return None if prefix == "/usr" else os.path.realpath(executable)


@pytest.fixture(scope="module")
def venv_bin(tmp_path_factory):
    """The bin/ of the venv that doc/python.md's "Installing" makes, made by
    its commands run from the top of the tree. Where the caller's first
    python3 is not Debian's, it stays first on the PATH, as a reader's would
    be; the venv must see Debian's NumPy and Dask all the same, where
    Debian's python3 has them."""
    [commands] = blocks(text_of("doc/python.md", "Installing"), "sh")
    home = tmp_path_factory.mktemp("home")
    first = tmp_path_factory.mktemp("first-on-path")
    other = other_python()
    (first / "python3").symlink_to(other or "/usr/bin/python3")
    print(f"the first python3 on the PATH: {other or '/usr/bin/python3'}")
    environment = dict(os.environ, HOME=str(home), PATH=str(first) + os.pathsep + os.environ["PATH"])
    done = subprocess.run(["bash", "-e", "-c", commands + 'command -v python3\n'], cwd=ROOT,
                          env=environment, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    python = done.stdout.decode().splitlines()[-1]
    assert python.startswith(str(home)), python
    if subprocess.run(["/usr/bin/python3", "-c", DEBIAN_MODULES], capture_output=True).returncode == 0:
        done = subprocess.run([python, "-c", DEBIAN_MODULES], capture_output=True)
        assert done.returncode == 0, done.stderr.decode()
    return os.path.dirname(python)


@pytest.mark.parametrize("page, section, least", [
    ("doc/python.md", None, 10),
    ("README.md", "Using kuti from Python", 2),
])
def test_the_python_sessions(venv_bin, tmp_path, page, section, least):
    sessions = blocks(text_of(page, section), "pycon")
    assert sessions, f"{page} shows no Python session"
    for session in sessions:
        done = subprocess.run([os.path.join(venv_bin, "python3"), "-c", RUNNER], input=session.encode(),
                              capture_output=True, cwd=tmp_path)
        assert done.returncode == 0, done.stderr.decode()
        report = done.stdout.decode()
        failures, tries = map(int, report.splitlines()[-1].split())
        assert failures == 0 and tries >= least, report


def test_the_shell_commands(venv_bin, tmp_path):
    shell = [block for block in blocks(text_of("doc/python.md"), "") if block.startswith("$ ")]
    assert shell
    environment = dict(os.environ, PATH=venv_bin + os.pathsep + os.environ["PATH"])
    for block in shell:
        [command, *output] = block.splitlines(keepends=True)
        done = subprocess.run(["bash", "-c", command[2:]], capture_output=True, env=environment, cwd=tmp_path)
        assert (done.returncode, done.stdout.decode(), done.stderr) == (0, "".join(output), b"")


def test_the_cluster_fragment_is_the_example_s_code():
    """The page's Python fragment is cut from the example that the cluster
    tests run (python/tests/test_cluster.py), so it runs as that does."""
    [fragment] = blocks(text_of("doc/python.md", "Beyond one machine"), "python")
    example = (ROOT / "python" / "examples" / "spell_on_a_cluster.py").read_text().splitlines()
    for line in filter(str.strip, fragment.splitlines()):
        assert any(line in code for code in example), line
