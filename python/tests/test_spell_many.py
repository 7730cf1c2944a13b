# kuti.spell_many on iterables and on integer buffers of every kind, against
# the plain-Python model, and its errors.
import array

import kuti
import pytest

import plain_spelling

INT64_MIN, INT64_MAX = -2**63, 2**63 - 1
SOME = [61734902, 0, -5, 100100, 38215, 10**12, 99, 7]


def spelt(values):
    return [plain_spelling.spell(int(v)) for v in values]


def extremes(low, high):
    """Values of a type's range: both ends, their neighbours, and units."""
    inside = [low, low + 1, -1, 0, 1, 99, 100, 1000, 10**5, 10**7 - 1, 10**7, 61734902,
              10**12, high - 1, high]
    return [v for v in inside if low <= v <= high]


@pytest.mark.parametrize("make", [list, tuple, iter, lambda v: (x for x in v),
                                  lambda v: dict.fromkeys(v).keys()],
                         ids=["list", "tuple", "iterator", "generator", "dict keys"])
def test_iterables(make):
    values = list(dict.fromkeys(SOME))
    assert kuti.spell_many(make(values)) == spelt(values)


def test_empty_and_range():
    assert kuti.spell_many([]) == []
    assert kuti.spell_many(range(0)) == []
    assert kuti.spell_many(range(95, 10**7 + 5, 99991)) == spelt(range(95, 10**7 + 5, 99991))


@pytest.mark.parametrize("code", "bBhHiIlLqQ")
def test_arrays_of_every_integer_type(code):
    bits = array.array(code).itemsize * 8
    low, high = (-2**(bits - 1), 2**(bits - 1) - 1) if code.islower() else (0, 2**bits - 1)
    values = extremes(low, min(high, INT64_MAX))
    assert kuti.spell_many(array.array(code, values)) == spelt(values)


def test_the_buffer_is_read_without_iterating():
    class Unwalkable(array.array):
        def __iter__(self):
            raise AssertionError("iterated")

    assert kuti.spell_many(Unwalkable("q", SOME)) == spelt(SOME)


def test_memoryviews():
    values = array.array("q", SOME)
    view = memoryview(values)
    assert kuti.spell_many(view) == spelt(SOME)
    assert kuti.spell_many(view[::3]) == spelt(SOME[::3])
    assert kuti.spell_many(view[::-1]) == spelt(SOME[::-1])
    assert kuti.spell_many(view.cast("B")) == spelt(view.cast("B"))
    assert kuti.spell_many(view.cast("B").cast("i")) == spelt(view.cast("B").cast("i"))
    assert kuti.spell_many(bytes([0, 99, 255])) == ["", "99", "2 shata 55"]
    assert kuti.spell_many(bytearray(b"\x07")) == ["7"]


@pytest.mark.parametrize("dtype", ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"])
def test_numpy_arrays_of_every_integer_dtype(numpy, dtype):
    info = numpy.iinfo(dtype)
    values = extremes(int(info.min), min(int(info.max), INT64_MAX))
    native = numpy.array(values, dtype=dtype)
    assert kuti.spell_many(native) == spelt(values)
    swapped = native.astype(native.dtype.newbyteorder())
    assert kuti.spell_many(swapped) == spelt(values)
    assert kuti.spell_many(native[::-2]) == spelt(values[::-2])
    columns = numpy.array([values, values[::-1]], dtype=dtype).T
    assert kuti.spell_many(columns[:, 1]) == spelt(values[::-1])


def test_numpy_arrays_of_many_values(numpy):
    values = numpy.random.default_rng(16).integers(INT64_MIN, INT64_MAX, 100_000, dtype=numpy.int64, endpoint=True)
    assert kuti.spell_many(values) == spelt(values)
    assert kuti.spell_many(values) == [kuti.spell(v) for v in values.tolist()]


def test_numpy_arrays_that_are_not_one_column_of_integers(numpy):
    with pytest.raises(TypeError):
        kuti.spell_many(numpy.zeros((2, 2), dtype=numpy.int64))
    with pytest.raises(TypeError):
        kuti.spell_many(numpy.array([1.0, 2.0]))
    assert kuti.spell_many(numpy.array([1, 2], dtype=object)) == ["1", "2"]


def test_unsigned_values_above_the_signed_range(numpy):
    with pytest.raises(OverflowError, match=r"signed 64-bit range: 9223372036854775808 at index 1"):
        kuti.spell_many(numpy.array([1, 2**63], dtype=numpy.uint64))
    with pytest.raises(OverflowError, match=r"18446744073709551615 at index 0"):
        kuti.spell_many(array.array("Q", [2**64 - 1]))
    with pytest.raises(OverflowError):
        kuti.spell_many(numpy.array([2**64 - 1], dtype=">u8"))


@pytest.mark.parametrize("values, error, message", [
    ([1, "2"], TypeError, "'str' object cannot be interpreted as an integer"),
    ([1, 2.0], TypeError, "'float' object cannot be interpreted as an integer"),
    ([1, 2**63], OverflowError, "int out of the signed 64-bit range"),
    (5, TypeError, "'int' object is not iterable"),
    (None, TypeError, "'NoneType' object is not iterable"),
    (array.array("d", [1.0]), TypeError, "'float' object cannot be interpreted as an integer"),
])
def test_refused_values(values, error, message):
    with pytest.raises(error) as raised:
        kuti.spell_many(values)
    assert str(raised.value) == message


def test_an_exception_from_the_iterable_propagates_unchanged():
    error = RuntimeError("source gone")

    def values():
        yield 1
        raise error

    with pytest.raises(RuntimeError) as raised:
        kuti.spell_many(values())
    assert raised.value is error

