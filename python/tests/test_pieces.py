# kuti.survey_piece, kuti.after_piece and kuti.spell_piece: inputs cut into
# pieces at every byte, surveyed and spelt out of order, give the lines of
# kuti.spell_stream over the whole, and the boundary after the last piece its
# count and where it stopped; the survey and the boundary pickle; a failed
# write ends the call with the target's exception.
import io
import json
import pickle
import random

import pytest

import kuti
from conftest import ROOT

CASES = json.loads((ROOT / "tests" / "stream_cases.json").read_text(encoding="utf-8"))["cases"]


def case_input(case):
    return b"".join(burst["repeat"].encode("latin-1") * burst["times"] if isinstance(burst, dict)
                    else burst.encode("latin-1") for burst in case["bursts"])


# The stream's cases that end at the end of their input or at a token, as
# one input each, and inputs of this file's own.
INPUTS = {case["name"]: case_input(case) for case in CASES if case["end"] == "finished"}
INPUTS.update({
    "numbers without white space between": b"1-2+3-4+5 -6x",
    "a sign at the very end": b"12 -",
    "a plus sign then white space": b"7 + 8",
    "white space of every kind": b" \t\n\v\f\r12\r\n\v-3\f",
    "a thousand lines and more": b"5 " * 1005,
    "a long number running to the end": b"-" + b"1234567890" * 30,
})
SMALL = {name: data for name, data in INPUTS.items() if len(data) <= 200}
LARGE = {name: data for name, data in INPUTS.items() if len(data) > 200}


def whole(data):
    """spell_stream over the whole input: its lines and its result."""
    sink = io.BytesIO()
    result = kuti.spell_stream(io.BytesIO(data), sink)
    return sink.getvalue(), result


def in_pieces(pieces):
    """The pieces surveyed and spelt last first: their lines joined in order,
    and the boundaries from the start of the input to after the last."""
    last = len(pieces) - 1
    surveys = {i: kuti.survey_piece(pieces[i]) for i in reversed(range(len(pieces)))}
    boundaries = [kuti.PieceBoundary()]
    for i in range(len(pieces)):
        boundaries.append(kuti.after_piece(boundaries[i], surveys[i], last=i == last))
    lines = {}
    for i in reversed(range(len(pieces))):
        target = io.BytesIO()
        written = kuti.spell_piece(pieces[i], boundaries[i], target, last=i == last)
        lines[i] = target.getvalue()
        # Each piece writes the lines its boundaries count.
        assert written == lines[i].count(b"\n") == boundaries[i + 1].lines - boundaries[i].lines
    return b"".join(lines[i] for i in range(len(pieces))), boundaries


def check(data, pieces):
    assert b"".join(pieces) == data
    expected, result = whole(data)
    lines, boundaries = in_pieces(pieces)
    assert lines == expected, pieces
    end = boundaries[-1]
    assert end.offset == len(data) and end.lines == result
    if result.stopped_at is None:
        assert end.reading == kuti.PieceReading.BETWEEN, pieces
    else:
        assert (end.reading, end.token_offset) == (kuti.PieceReading.STOPPED, result.stopped_at.offset), pieces


@pytest.mark.parametrize("name", SMALL)
def test_small_inputs_cut_at_every_byte(name):
    data = SMALL[name]
    for cut in range(len(data) + 1):
        check(data, [data[:cut], data[cut:]])
    # A piece of each byte, and empty pieces between some of them.
    check(data, [data[i:i + 1] for i in range(len(data))] or [b""])
    check(data, [piece for i in range(len(data)) for piece in (data[i:i + 1], b"")][:-1] or [b""])


# A piece a byte for the larger inputs below 5000 bytes.
@pytest.mark.parametrize("name, size", [(name, size) for name, data in LARGE.items()
                                        for size in ([1] if len(data) < 5000 else []) + [7, 4096, 65536]])
def test_larger_inputs_in_blocks(name, size):
    data = LARGE[name]
    check(data, [data[i:i + size] for i in range(0, len(data), size)])


def test_random_inputs_cut_at_random_places():
    rng = random.Random(20261216)
    words = ["0", "7", "-12", "+3", "99999999999999999999", "-", "+", "x", "1,5", " ", "\n", "\t", "  ",
             "1" * 300, " " * 300]
    for _ in range(300):
        data = "".join(rng.choice(words) + rng.choice(["", " ", "\n"]) for _ in range(rng.randint(0, 30)))
        data = data.encode()
        cuts = sorted(rng.randint(0, len(data)) for _ in range(rng.randint(0, 8)))
        check(data, [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])])


def test_the_pieces_come_in_any_buffer():
    data = b"38215 61734902 -5 100100"
    expected, _ = whole(data)
    for kind in (bytes, bytearray, memoryview, lambda d: memoryview(bytearray(d))[::1]):
        pieces = [kind(data[:9]), kind(data[9:])]
        surveys = [kuti.survey_piece(piece) for piece in pieces]
        assert surveys == [kuti.survey_piece(data[:9]), kuti.survey_piece(data[9:])]
        middle = kuti.after_piece(kuti.PieceBoundary(), surveys[0])
        target = io.BytesIO()
        kuti.spell_piece(pieces[0], kuti.PieceBoundary(), target)
        kuti.spell_piece(pieces[1], middle, target, last=True)
        assert target.getvalue() == expected
    with pytest.raises(TypeError):
        kuti.survey_piece("38215")
    with pytest.raises(BufferError):
        kuti.survey_piece(memoryview(data)[::2])


def test_survey_and_boundary_pickle_and_take_a_reading_s_name():
    data = b"12 -34 567"
    survey = kuti.survey_piece(data[:5])
    boundary = kuti.after_piece(kuti.PieceBoundary(), survey)
    assert boundary.reading == kuti.PieceReading.DIGITS == "digits" and boundary.negative
    for value in (survey, boundary, kuti.PieceReading.STOPPED):
        copy = pickle.loads(pickle.dumps(value))
        assert copy == value and type(copy) is type(value)
    assert repr(kuti.PieceBoundary()) == ("PieceBoundary(offset=0, lines=0, reading=PieceReading.BETWEEN, "
                                          "negative=False, magnitude=0, token_offset=0)")
    # A boundary sent elsewhere and back, its reading given by name, spells
    # the rest as the one it came from.
    sent = pickle.loads(pickle.dumps(boundary))._replace(reading="digits")
    expected, ignored = io.BytesIO(), io.BytesIO()
    kuti.spell_piece(data[5:], boundary, expected, last=True)
    assert kuti.spell_piece(data[5:], sent, ignored, last=True) == 2
    assert ignored.getvalue() == expected.getvalue() == b"  2.\n  3. 5 shata 67\n"
    assert kuti.after_piece(sent, kuti.survey_piece(data[5:]), last=True) == \
        kuti.after_piece(boundary, kuti.survey_piece(data[5:]), last=True)


def test_wrong_arguments_are_refused():
    survey = kuti.survey_piece(b"1 2")
    start = kuti.PieceBoundary()
    with pytest.raises(TypeError, match="PieceBoundary"):
        kuti.after_piece(tuple(start), survey)
    with pytest.raises(TypeError, match="PieceSurvey"):
        kuti.after_piece(start, start)
    with pytest.raises(ValueError):
        kuti.after_piece(start._replace(reading="waiting"), survey)
    with pytest.raises(OverflowError):
        kuti.after_piece(start._replace(lines=-1), survey)
    with pytest.raises(TypeError, match="lines should be an int"):
        kuti.spell_piece(b"1", start._replace(lines="0"), io.BytesIO())
    with pytest.raises(TypeError, match="unexpected keyword argument 'final'"):
        kuti.spell_piece(b"1", start, io.BytesIO(), final=True)
    with pytest.raises(AttributeError):
        kuti.spell_piece(b"1", start, object())


class _Undecided:
    def __bool__(self):
        raise ZeroDivisionError


# Each call that takes a flag by keyword: its name, the flag's, and its
# positional arguments, made anew for each call.
_FLAGGED_CALLS = [
    ("spell_stream", "strict", lambda: (io.BytesIO(b"1 x"), io.BytesIO())),
    ("after_piece", "last", lambda: (kuti.PieceBoundary(), kuti.survey_piece(b"1 2"))),
    ("spell_piece", "last", lambda: (b"1 2", kuti.PieceBoundary(), io.BytesIO())),
]


@pytest.mark.parametrize("name, flag, make", _FLAGGED_CALLS, ids=[c[0] for c in _FLAGGED_CALLS])
def test_the_flag_is_a_keyword_alone(name, flag, make):
    call = getattr(kuti, name)
    arguments = make()
    count = len(arguments)
    with pytest.raises(TypeError) as error:
        call(*arguments, True)
    assert str(error.value) == f"{name} expected {count} positional arguments, got {count + 1}"
    with pytest.raises(TypeError) as error:
        call(*arguments[:-1])
    assert str(error.value) == f"{name} expected {count} positional arguments, got {count - 1}"
    with pytest.raises(TypeError) as error:
        call(*arguments, **{flag + "s": True})
    assert str(error.value) == f"{name}() got an unexpected keyword argument '{flag}s'"
    with pytest.raises(ZeroDivisionError):
        call(*arguments, **{flag: _Undecided()})
    if isinstance(arguments[-1], io.BytesIO):
        assert arguments[-1].getvalue() == b""  # nothing was spelt


@pytest.mark.parametrize("truth", [1, "yes", [0]])
def test_the_flag_takes_any_truth(truth):
    survey = kuti.survey_piece(b"1 2")
    assert kuti.after_piece(kuti.PieceBoundary(), survey, last=truth) == kuti.after_piece(
        kuti.PieceBoundary(), survey, last=True
    )
    assert kuti.after_piece(kuti.PieceBoundary(), survey, last=not truth) == kuti.after_piece(
        kuti.PieceBoundary(), survey
    )
    assert kuti.after_piece(kuti.PieceBoundary(), survey, last=True) != kuti.after_piece(
        kuti.PieceBoundary(), survey
    )


def test_nothing_is_written_after_a_stop():
    stopped = kuti.after_piece(kuti.PieceBoundary(), kuti.survey_piece(b"1 x"))
    assert stopped.reading == kuti.PieceReading.STOPPED and stopped.token_offset == 2
    target = io.BytesIO()
    assert kuti.spell_piece(b" 5 6 7", stopped, target, last=True) == 0
    assert target.getvalue() == b""
    assert kuti.after_piece(stopped, kuti.survey_piece(b" 5 6 7"), last=True)[1:] == stopped[1:]


class FailingTarget:
    """Takes `room` bytes, then raises; counts the calls after that."""

    def __init__(self, room, error):
        self.room, self.error, self.taken, self.calls_after = room, error, bytearray(), 0

    def write(self, data):
        if len(self.taken) + len(data) > self.room:
            self.calls_after += 1
            raise self.error
        self.taken += data
        return len(data)


def test_a_failed_write_raises_the_target_s_exception():
    data = b"123456789 " * 200_000
    error = OSError(28, "No space left on device")
    target = FailingTarget(1000, error)
    with pytest.raises(OSError) as raised:
        kuti.spell_piece(data, kuti.PieceBoundary(), target, last=True)
    assert raised.value is error and target.calls_after == 1


def test_a_target_taking_part_of_each_write_gets_the_rest():
    class Raw:
        def __init__(self):
            self.taken = bytearray()

        def write(self, data):
            part = data[:max(1, len(data) // 3)]
            self.taken += part
            return len(part)

    data = b"61734902 -5 100100 " * 5000
    raw = Raw()
    assert kuti.spell_piece(data, kuti.PieceBoundary(), raw, last=True) == 15000
    assert bytes(raw.taken) == whole(data)[0]


def test_the_target_takes_the_lines_in_blocks_of_64_kib_at_most():
    # Larger bytes objects would each be new memory from the kernel where
    # malloc's mmap threshold is fixed, as in Dask's workers.
    class Sizes:
        def __init__(self):
            self.sizes, self.taken = [], bytearray()

        def write(self, data):
            self.sizes.append(len(data))
            self.taken += data
            return len(data)

    data = b"61734902 -5 100100 " * 50_000
    target = Sizes()
    kuti.spell_piece(data, kuti.PieceBoundary(), target, last=True)
    assert bytes(target.taken) == whole(data)[0]
    assert max(target.sizes) == 65536 and len(target.sizes) > 10


START = kuti.PieceBoundary()


# Surveys that no piece could give: a real piece's survey, one field changed.
@pytest.mark.parametrize("piece, changes", [
    (b"5", {"lead_digits": 5}),
    (b"5", {"size": 1, "lead_digits": 2}),
    (b"12 ", {"lead_value": 100}),
    (b" 1 2 ", {"numbers": 3}),
    (b"12 -", {"offset": 2}),
    (b"1 x", {"offset": 3}),
    (b"12x", {"offset": 1}),
    (b"12 ", {"reading": kuti.PieceReading.DIGITS}),
], ids=["lead digits above the size", "lead digits above a size of 1", "a lead value longer than its digits",
        "more numbers than bytes", "a sign before the last byte", "a token past the piece",
        "a token in the lead digits", "digits with no room"])
@pytest.mark.parametrize("before", [START, kuti.after_piece(START, kuti.survey_piece(b"1 2 3 -"))],
                         ids=["at the start", "after a sign"])
def test_a_survey_no_piece_could_give_is_refused(piece, changes, before):
    survey = kuti.survey_piece(piece)
    kuti.after_piece(before, survey, last=True)  # taken as it came
    for last in (False, True):
        with pytest.raises(ValueError, match="^after_piece: the survey"):
            kuti.after_piece(before, survey._replace(**changes), last=last)


# Boundaries that no piece could give, and lines and offsets that would wrap.
@pytest.mark.parametrize("before", [
    kuti.PieceBoundary(offset=4, lines=3),
    kuti.PieceBoundary(offset=10, lines=2**64 - 1, reading="digits", magnitude=7),
    kuti.PieceBoundary(offset=5, lines=1, reading="sign", token_offset=3),
    kuti.PieceBoundary(reading="sign"),
    kuti.PieceBoundary(reading="digits", magnitude=5),
    kuti.PieceBoundary(offset=5, lines=1, reading="stopped", token_offset=5),
    kuti.PieceBoundary(offset=5, lines=1, token_offset=9),
    kuti.PieceBoundary(offset=2**64 - 2),
], ids=["more lines than bytes", "lines that would wrap", "a sign that is not the byte before",
        "a sign at the start", "digits at the start", "a token at the boundary", "a token offset past it",
        "an offset that would pass 2**64"])
def test_a_boundary_no_piece_could_give_is_refused(before):
    piece = b" 5 6 "
    for last in (False, True):
        with pytest.raises(ValueError, match="^after_piece: the "):
            kuti.after_piece(before, kuti.survey_piece(piece), last=last)
        target = io.BytesIO()
        with pytest.raises(ValueError, match="^spell_piece: the "):
            kuti.spell_piece(piece, before, target, last=last)
        assert target.getvalue() == b""
    # The same checks with the GIL let go.
    with pytest.raises(ValueError, match="^spell_piece: the "):
        kuti.spell_piece(b" 5 " * 5000, before, io.BytesIO(), last=True)


def test_the_last_offsets_are_taken():
    near_the_end = kuti.PieceBoundary(offset=2**64 - 1 - 7)
    after = kuti.after_piece(near_the_end, kuti.survey_piece(b" 1 -2 -"))
    assert (after.offset, after.lines, after.reading, after.token_offset) == (2**64 - 1, 2, "sign", 2**64 - 2)
    target = io.BytesIO()
    assert kuti.spell_piece(b" 1 -2 -", near_the_end, target, last=True) == 2
    assert target.getvalue() == b"  1. 1\n  2.\n"
