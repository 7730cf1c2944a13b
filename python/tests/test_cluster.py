# Beyond one machine: python/examples/spell_on_a_cluster.py spells a
# dask.dataframe column of int64 values with map_partitions over
# kuti.spell_many, on a distributed.LocalCluster of two worker processes, and
# on a cluster started by the commands of doc/python.md, and checks the texts
# against the package's own spelling. It runs as a script of its own, as the
# worker processes it starts must be able to import it.
import importlib.util
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import time

import pytest

from conftest import ROOT
from test_docs import blocks, text_of

SCRIPT = ROOT / "python" / "examples" / "spell_on_a_cluster.py"


@pytest.fixture
def dask_modules():
    # Looked up, not imported: distributed and its kin would leave threads
    # and caches in this process, whose allocations the memory tests see.
    missing = [m for m in ("numpy", "pandas", "dask", "distributed") if importlib.util.find_spec(m) is None]
    if missing:
        pytest.skip(f"{', '.join(missing)} missing (Debian: python3-dask, python3-distributed, "
                    "python3-pandas, python3-numpy)")


def test_a_column_spelt_on_a_cluster_of_two_processes(dask_modules, tmp_path):
    done = subprocess.run([sys.executable, str(SCRIPT), "--values", "2000000", "--partitions", "8"],
                          capture_output=True, cwd=tmp_path, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    # Which worker takes which partition is the scheduler's choice.
    assert re.fullmatch(rb"2000000 values in 8 partitions spelt by [12] of the cluster's 2 worker processes\n",
                        done.stdout), done.stdout


def page_commands(port):
    """The scheduler's, a worker's and the script's commands of doc/python.md's
    real cluster, for this machine: its venv's python3 is the one that runs
    these tests, SCHEDULER is 127.0.0.1 and the port is `port`."""
    [block] = blocks(text_of("doc/python.md", "Beyond one machine"), "sh")
    commands = []
    for line in block.splitlines():
        words = shlex.split(line.replace("tcp://SCHEDULER:8786", f"tcp://127.0.0.1:{port}"), comments=True)
        assert words[0] == "~/kuti-venv/bin/python3", line
        commands.append([sys.executable] + [str(ROOT / word) if word.startswith("python/") else word
                                            for word in words[1:]])
    [scheduler, worker, script] = commands
    assert scheduler[1:] == ["-m", "dask", "scheduler"]  # on the port the workers are given
    return scheduler + ["--port", str(port), "--no-dashboard"], worker + ["--no-dashboard"], script


def test_the_page_s_cluster_steps_on_this_machine(dask_modules, tmp_path):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    scheduler, worker, script = page_commands(port)
    started = []
    try:
        for name, command in (("scheduler", scheduler), ("worker-1", worker), ("worker-2", worker)):
            with open(tmp_path / f"{name}.log", "wb") as log:
                started.append(subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                                cwd=tmp_path, start_new_session=True))
        # Both workers registered with the scheduler, so that the script sees
        # the whole cluster.
        deadline = time.monotonic() + 120
        while not all(b"Registered to:" in (tmp_path / f"worker-{i}.log").read_bytes() for i in (1, 2)):
            assert time.monotonic() < deadline and all(run.poll() is None for run in started), \
                "\n".join((tmp_path / f"{name}.log").read_text(errors="replace")
                          for name in ("scheduler", "worker-1", "worker-2"))
            time.sleep(0.2)
        done = subprocess.run(script + ["--values", "400000", "--partitions", "8"],
                              capture_output=True, cwd=tmp_path, timeout=300)
        assert done.returncode == 0, done.stderr.decode()
        assert re.fullmatch(rb"400000 values in 8 partitions spelt by [12] of the cluster's 2 worker processes\n",
                            done.stdout), done.stdout
    finally:
        for run in reversed(started):
            os.killpg(run.pid, signal.SIGTERM)
        for run in started:
            try:
                run.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
