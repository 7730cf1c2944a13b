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



# With KUTI_NO_SKIPS=1 (python/ci_test.sh sets it, on a machine that has
# everything the tests need), a skipped test fails the run: a skip is not a
# pass.
skipped_tests = []


def pytest_runtest_logreport(report):
    if report.skipped:
        skipped_tests.append(report.nodeid)


def pytest_sessionfinish(session, exitstatus):
    if os.environ.get("KUTI_NO_SKIPS") == "1" and skipped_tests and exitstatus == 0:
        print(f"\n{len(skipped_tests)} tests skipped where KUTI_NO_SKIPS=1 wants none:")
        for nodeid in skipped_tests:
            print(f"  {nodeid}")
        session.exitstatus = 1
