# Beyond one machine: python/examples/spell_on_a_cluster.py spells a
# dask.dataframe column of two million int64 values with map_partitions over
# kuti.spell_many on a distributed.LocalCluster of two worker processes, and
# checks the texts against the package's own spelling. It runs as a script
# of its own, as the worker processes it starts must be able to import it.
import importlib.util
import re
import subprocess
import sys

import pytest

from conftest import ROOT

SCRIPT = ROOT / "python" / "examples" / "spell_on_a_cluster.py"


def test_a_column_spelt_on_a_cluster_of_two_processes(tmp_path):
    # Looked up, not imported: distributed and its kin would leave threads
    # and caches in this process, whose allocations the memory tests see.
    missing = [m for m in ("numpy", "pandas", "dask", "distributed") if importlib.util.find_spec(m) is None]
    if missing:
        pytest.skip(f"{', '.join(missing)} missing (Debian: python3-dask, python3-distributed, "
                    "python3-pandas, python3-numpy)")
    done = subprocess.run([sys.executable, str(SCRIPT), "--values", "2000000", "--partitions", "8"],
                          capture_output=True, cwd=tmp_path, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    # Which worker takes which partition is the scheduler's choice.
    assert re.fullmatch(rb"2000000 values in 8 partitions spelt by [12] of the cluster's 2 worker processes\n",
                        done.stdout), done.stdout
