"""What kuti.spell_stream returns and raises: the count of lines it wrote,
which also tells how the run ended, and the error of a strict run stopped by
a token that is not a number. The extension module makes them (stream.cpp)."""

from typing import NamedTuple, Optional


class StoppedAt(NamedTuple):
    """Where a token that is not a number stopped a run: the offset of its
    first byte, in bytes from where the call began to read, from 0, and its
    first bytes, up to the white space or the end of the input after it, at
    most 40 of them."""

    offset: int
    token: bytes


def _not_a_number_text(offset: int, token: bytes) -> str:
    """What the kuti program says of the token, by the library's own words:
    printable ASCII of it as it is, and every other byte, the quote and the
    backslash as \\xNN, so that the text holds no control byte and reads
    back to the bytes."""
    from ._kuti import not_a_number_text  # the extension module imports this module first

    return not_a_number_text(offset, token)


class StreamResult(int):
    """The count of lines spell_stream wrote, an int as it always was, and
    how the run ended: stopped_at is None where the input ended, and a
    StoppedAt where a token that is not a number stopped the run."""

    _stopped_at: Optional[StoppedAt]

    def __new__(cls, lines: int, stopped_at: Optional[StoppedAt] = None) -> "StreamResult":
        result = super().__new__(cls, lines)
        result._stopped_at = stopped_at
        return result

    @property
    def lines(self) -> int:
        """The count of lines written, as a plain int."""
        return int(self)

    @property
    def stopped_at(self) -> Optional[StoppedAt]:
        """None where the run ended at the end of the input; where a token
        that is not a number stopped it, its offset and first bytes."""
        return self._stopped_at

    def __reduce__(self):
        return (type(self), (int(self), self.stopped_at))


class NotANumberError(ValueError):
    """Raised by spell_stream(..., strict=True) at a token that is not a
    number, after the lines of the numbers before it were written.

    offset and token are those of StoppedAt; lines is the count of lines
    written. str() of it is the kuti program's --strict message after the
    input's name: 'not a number at byte offset 2: "abc"'."""

    def __init__(self, offset: int, token: bytes, lines: int) -> None:
        super().__init__(offset, token, lines)
        self.offset = offset
        self.token = token
        self.lines = lines

    def __str__(self) -> str:
        return _not_a_number_text(self.offset, self.token)


# The package's own names: kuti.StreamResult, as reprs, tracebacks and
# pickles show them.
for _class in (StoppedAt, StreamResult, NotANumberError):
    _class.__module__ = "kuti"
del _class
