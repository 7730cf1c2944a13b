"""What kuti.survey_piece and kuti.after_piece return, and after_piece and
spell_piece take: a piece's survey and the boundary between two pieces, in
plain ints, to be sent between processes (they pickle by value, as tuples
do). The extension module makes and reads them (pieces.cpp)."""

import enum
from typing import NamedTuple


class PieceReading(str, enum.Enum):
    """Where the reading stands at a place in the input. A str, so that
    PieceReading.STOPPED == "stopped"; its value names it."""

    BETWEEN = "between"  # between numbers: at the start, or after white space or a number that ended
    SIGN = "sign"        # after a sign, with no digit yet
    DIGITS = "digits"    # in a number's digits, which may go on
    STOPPED = "stopped"  # the run has ended at a token that is not a number

    def __repr__(self) -> str:
        return f"PieceReading.{self.name}"


class PieceSurvey(NamedTuple):
    """What one piece holds, whatever came before it (kuti.survey_piece): its
    size in bytes, the digits it starts with, which may go on a number from
    the pieces before (their count and value modulo 2**64), and how the bytes
    after them read on their own, from between numbers: the numbers that end
    in them, the reading at the piece's end, and for a sign or digits there,
    whether after a minus sign and the digits' value so far modulo 2**64; the
    offset in the piece of that sign, or of a token that is not a number."""

    size: int = 0
    lead_digits: int = 0
    lead_value: int = 0
    numbers: int = 0
    reading: PieceReading = PieceReading.BETWEEN
    negative: bool = False
    magnitude: int = 0
    offset: int = 0


class PieceBoundary(NamedTuple):
    """The reading at the place between two pieces, or before the first or
    after the last (kuti.after_piece): its offset in bytes from the start of
    the input, the lines of the numbers that ended before it, the reading
    there, and for a sign or digits, whether after a minus sign and the
    digits' value so far modulo 2**64; token_offset is that sign's offset, or
    that of the token that stopped the run. PieceBoundary() is the start of
    the input."""

    offset: int = 0
    lines: int = 0
    reading: PieceReading = PieceReading.BETWEEN
    negative: bool = False
    magnitude: int = 0
    token_offset: int = 0


# The package's own names, as reprs and pickles show them.
for _class in (PieceReading, PieceSurvey, PieceBoundary):
    _class.__module__ = "kuti"
del _class
