# kuti.spell against the plain-Python model and the manual's examples, and
# what it accepts and refuses.
import random

import kuti
import pytest

import plain_spelling

INT64_MIN, INT64_MAX = -2**63, 2**63 - 1

# The manual's examples, which the model must give too.
KNOWN = [
    (61734902, "6 kuti 17 lakh 34 hajar 9 shata 2"),
    (38215, "38 hajar 2 shata 15"),
    (100100, "1 lakh 1 shata"),
    (10000000, "1 kuti"),
    (1000000000000, "1 lakh kuti"),
    (99, "99"),
    (9223371999999999999, "9223371 lakh 99 hajar 9 shata 99 kuti 99 lakh 99 hajar 9 shata 99"),
    (INT64_MAX, "9223372 lakh 3 hajar 6 shata 85 kuti 47 lakh 75 hajar 8 shata 7"),
    (0, ""),
    (-1, ""),
    (INT64_MIN, ""),
]


def boundary_values():
    """Every power of ten and its neighbours, the multiples of each unit
    about which a count changes, both 64-bit ends; each also negated."""
    values = set()
    for k in range(19):
        values |= {10**k - 1, 10**k, 10**k + 1}
    for unit in (100, 1000, 10**5, 10**7, 10**12, 10**14):
        for count in (1, 9, 10, 99, 100, 999, 1000, 10**5, 10**7):
            values |= {unit * count - 1, unit * count, unit * count + 1}
    values |= {INT64_MAX, INT64_MAX - 1, INT64_MIN + 1}
    values = {v for v in values if v <= INT64_MAX}
    return sorted(values | {-v for v in values} | {INT64_MIN})


@pytest.mark.parametrize("value, text", KNOWN)
def test_manual_examples(value, text):
    assert kuti.spell(value) == text
    assert plain_spelling.spell(value) == text


def test_boundaries_against_the_model():
    wrong = [(v, kuti.spell(v)) for v in boundary_values() if kuti.spell(v) != plain_spelling.spell(v)]
    assert wrong == []


def test_random_values_of_every_length_against_the_model():
    rng = random.Random(16)
    values = [rng.randrange(10**(digits - 1), min(10**digits, INT64_MAX + 1))
              for digits in range(1, 20) for _ in range(2000)]
    wrong = [v for v in values if kuti.spell(v) != plain_spelling.spell(v)]
    assert wrong == []


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_objects_with_index(numpy):
    for value in (Index(61734902), numpy.int64(61734902), numpy.uint32(61734902), numpy.int32(61734902)):
        assert kuti.spell(value) == "6 kuti 17 lakh 34 hajar 9 shata 2"
    assert kuti.spell(numpy.int8(-128)) == ""
    assert kuti.spell(numpy.uint64(INT64_MAX)) == kuti.spell(INT64_MAX)
    assert kuti.spell(True) == "1"


@pytest.mark.parametrize("value, error, message", [
    (2**63, OverflowError, "int out of the signed 64-bit range"),
    (INT64_MIN - 1, OverflowError, "int out of the signed 64-bit range"),
    (10**100, OverflowError, "int out of the signed 64-bit range"),
    (Index(2**64), OverflowError, "int out of the signed 64-bit range"),
    ("5", TypeError, "'str' object cannot be interpreted as an integer"),
    (1.5, TypeError, "'float' object cannot be interpreted as an integer"),
    (None, TypeError, "'NoneType' object cannot be interpreted as an integer"),
    ([1], TypeError, "'list' object cannot be interpreted as an integer"),
])
def test_refused_values(value, error, message):
    with pytest.raises(error) as raised:
        kuti.spell(value)
    assert str(raised.value) == message


def test_numpy_values_out_of_range_or_not_integers(numpy):
    with pytest.raises(OverflowError):
        kuti.spell(numpy.uint64(2**63))
    with pytest.raises(TypeError):
        kuti.spell(numpy.float64(5.0))


def test_an_exception_from_index_propagates_unchanged():
    error = ValueError("no value here")

    class Failing:
        def __index__(self):
            raise error

    with pytest.raises(ValueError) as raised:
        kuti.spell(Failing())
    assert raised.value is error


def test_argument_count():
    with pytest.raises(TypeError):
        kuti.spell()
    with pytest.raises(TypeError):
        kuti.spell(1, 2)
