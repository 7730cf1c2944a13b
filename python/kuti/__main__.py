"""python -m kuti [OPTION]... [FILE]...: the kuti program, run in this process.

The program's own code runs on file descriptors 0, 1 and 2, so the lines,
messages, exit statuses, --help and --version are the program's.
"""

import os
import signal
import sys

from ._kuti import run_program


def main() -> int:
    for stream in (sys.stdout, sys.stderr):
        if stream is not None:
            stream.flush()
    # The signals' default actions, as the program has them: Python ignores
    # SIGPIPE, which would turn a reader that leaves early into
    # "kuti: write error: Broken pipe" and status 1, and makes Ctrl-C an
    # exception that the run, waiting in a read, would not see.
    for name in ("SIGPIPE", "SIGINT"):
        if hasattr(signal, name):
            signal.signal(getattr(signal, name), signal.SIG_DFL)
    return run_program([os.fsencode(argument) for argument in sys.argv[1:]])


if __name__ == "__main__":
    sys.exit(main())
