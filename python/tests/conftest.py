# The tests run against the installed package: kuti must be importable from
# the interpreter that runs pytest (see python/ci_test.sh).
import os
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture
def numpy():
    return pytest.importorskip("numpy")


@pytest.fixture(scope="session")
def program():
    """The kuti program built from this tree: $KUTI_PROGRAM, else build/kuti."""
    named = os.environ.get("KUTI_PROGRAM")
    path = Path(named) if named else ROOT / "build" / "kuti"
    if not path.is_file():
        if named:
            pytest.fail(f"KUTI_PROGRAM={named} is not a file")
        pytest.skip(f"no program at {path}: build it with cmake --workflow --preset default")
    return str(path)

