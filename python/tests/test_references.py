# Reference counts and memory stay steady over many calls, the failing ones
# included: every reference the extension takes is given back.
import array
import gc
import io
import sys
import tracemalloc

import kuti
import pytest

CALLS = 2000
FEW = 10  # calls of 40,000 values, two blocks


class Discarding:
    def write(self, bytes):
        return len(bytes)


def calls(numpy):
    """(name, call, objects whose counts it must leave as they were)."""
    value = 61734902 * 10**6
    values = [value, 5, -5]
    column = array.array("q", values)
    source = io.BytesIO(b"61734902 7 -1")
    sink = Discarding()
    huge = 2**70
    text = "5"
    long_list = list(range(10**12, 10**12 + 40_000 * 7919, 7919))
    long_column = array.array("q", long_list)
    late_overflow = array.array("Q", long_list + [2**64 - 1])

    def failing_late():
        yield from long_list
        raise OverflowError
    cases = [
        ("spell", lambda: kuti.spell(value), [value]),
        ("spell_many list", lambda: kuti.spell_many(values), [values, value]),
        ("spell_many array", lambda: kuti.spell_many(column), [column]),
        ("spell_many iterator", lambda: kuti.spell_many(iter(values)), [values, value]),
        ("spell_stream", lambda: source.seek(0) + kuti.spell_stream(source, sink), [source, sink]),
        ("spell overflow", lambda: kuti.spell(huge), [huge]),
        ("spell type", lambda: kuti.spell(text), [text]),
        ("spell_many overflow", lambda: kuti.spell_many([1, huge]), [huge]),
        ("spell_many array overflow", lambda: kuti.spell_many(array.array("Q", [2**64 - 1])), []),
        ("spell_stream sink error", lambda: kuti.spell_stream(io.BytesIO(b"1"), io.StringIO()), []),
        # Calls of many blocks, spelt with the GIL released, whole or ended
        # by an error in a later block.
        ("spell_many array of blocks", lambda: kuti.spell_many(long_column), [long_column], FEW),
        ("spell_many list of blocks", lambda: kuti.spell_many(long_list), [long_list], FEW),
        ("spell_many array overflow in a later block", lambda: kuti.spell_many(late_overflow), [late_overflow], FEW),
        ("spell_many iterator error in a later block", lambda: kuti.spell_many(failing_late()), [long_list], FEW),
    ]
    if numpy is not None:
        matrix = numpy.arange(1000, dtype=numpy.int64)
        cases.append(("spell_many numpy", lambda: kuti.spell_many(matrix), [matrix]))
    return cases


def steady(call):
    try:
        call()
    except (OverflowError, TypeError):
        pass


# Every case by its name, those that need NumPy too: a case added is a test
# added, whether NumPy is here or not.
NAMES = [case[0] for case in calls(None)] + ["spell_many numpy"]
assert len(set(NAMES)) == len(NAMES), NAMES


@pytest.mark.parametrize("case", NAMES)
def test_counts_and_memory_stay_steady(case):
    try:
        import numpy
    except ImportError:
        numpy = None
    cases = {found[0]: found for found in calls(numpy)}
    if case not in cases:
        pytest.skip("needs NumPy")
    name, call, objects, *times = cases[case]
    times = times[0] if times else CALLS
    tracemalloc.start()
    try:
        # A first batch warms up the caches and free lists, which tracemalloc
        # sees grow once; a leak grows in every batch.
        for _ in range(times):
            steady(call)
        gc.collect()
        counts = [sys.getrefcount(o) for o in objects]
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(times):
            steady(call)
        gc.collect()
        grown = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert [sys.getrefcount(o) for o in objects] == counts, name
    # A leak of the smallest object, an empty str, would be 50 bytes a call.
    assert grown < times * 8, name
