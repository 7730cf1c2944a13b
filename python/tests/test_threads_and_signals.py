# Long calls share the interpreter: while spell_many and spell_stream spell,
# another Python thread runs, and a signal's handler runs within a block's
# time, so that Ctrl-C stops the call long before it would have ended.
import array
import io
import signal
import sys
import threading
import time

import kuti
import pytest

VALUES = 1_000_000


def large_array():
    return array.array("q", range(10**14, 10**14 + VALUES * 7919, 7919))


def spell_many_on_an_array():
    values = large_array()
    return lambda: kuti.spell_many(values)


def spell_many_on_a_list():
    values = large_array().tolist()
    return lambda: kuti.spell_many(values)


def spell_stream_between_memory_files():
    data = b"61734902 -1\n100100 38215 1000000000000\n" * 400_000

    def call():
        kuti.spell_stream(io.BytesIO(data), io.BytesIO())

    return call


# Calls that run long, each with file objects and iterables whose methods are
# written in C: they run no Python code that would let another thread in.
CALLS = {
    "spell_many on an array": spell_many_on_an_array,
    "spell_many on a list": spell_many_on_a_list,
    "spell_stream": spell_stream_between_memory_files,
}


class Counter(threading.Thread):
    """A Python thread that counts until stopped, letting the GIL go after
    each count."""

    def __init__(self):
        super().__init__(daemon=True)
        self.count = 0
        self.stopped = False

    def run(self):
        while not self.stopped:
            self.count += 1
            time.sleep(0)


@pytest.mark.parametrize("make_call", CALLS.values(), ids=CALLS.keys())
def test_another_thread_runs_during_the_call(make_call):
    call = make_call()
    counter = Counter()
    # The interpreter would otherwise make this thread let the GIL go to the
    # counter every few milliseconds, also just after the call: the counter
    # runs when the GIL is let go of, by the call or by its own sleep.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    counter.start()
    try:
        while counter.count == 0:
            time.sleep(0.001)
        before = counter.count
        call()
        during = counter.count - before
    finally:
        counter.stopped = True
        counter.join()
        sys.setswitchinterval(interval)
    # The call lets the GIL go for each of its dozens of blocks or reads; a
    # call that holds it throughout lets the counter count once at most.
    assert during > 10


@pytest.mark.parametrize("make_call", CALLS.values(), ids=CALLS.keys())
def test_a_signal_stops_the_call_promptly(make_call):
    call = make_call()
    start = time.monotonic()
    call()
    whole = time.monotonic() - start
    # The timer's signal comes a tenth of the way into the same call; its
    # handler, Python's for Ctrl-C, must raise KeyboardInterrupt long before
    # the call's end.
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    try:
        start = time.monotonic()
        signal.setitimer(signal.ITIMER_REAL, whole / 10)
        with pytest.raises(KeyboardInterrupt):
            call()
        late = time.monotonic() - start - whole / 10
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert late < whole / 2, f"the call took {late:.3f} s of {whole:.3f} s to see the signal"
