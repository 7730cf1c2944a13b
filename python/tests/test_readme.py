# The README's example of "Using kuti from Python", run as it is written
# there: the Python session as a doctest, the shell command with the python3
# that runs these tests first on the PATH.
import doctest
import os
import subprocess
import sys

from conftest import ROOT


def section():
    text = (ROOT / "README.md").read_text()
    start = text.index("\n## Using kuti from Python\n")
    return text[start:text.index("\n## ", start + 1)]


def blocks(kind):
    """The texts of the section's fenced blocks whose info string is `kind`."""
    found, current, info = [], None, None
    for line in section().splitlines(keepends=True):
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


def test_the_python_session(numpy):
    [session] = blocks("pycon")
    test = doctest.DocTestParser().get_doctest(session, {}, "README.md", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.failures == 0 and runner.tries > 5


def test_the_shell_commands():
    shell = [block for block in blocks("") if block.startswith("$ ")]
    assert shell
    environment = dict(os.environ, PATH=os.path.dirname(sys.executable) + os.pathsep + os.environ["PATH"])
    for block in shell:
        [command, *output] = block.splitlines(keepends=True)
        done = subprocess.run(["bash", "-c", command[2:]], capture_output=True, env=environment)
        assert (done.returncode, done.stdout.decode(), done.stderr) == (0, "".join(output), b"")
