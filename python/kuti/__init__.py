"""kuti: spells integers in kuti, lakh, hajar and shata.

Four units of the South Asian numbering: kuti (ten million), lakh (one
hundred thousand), hajar (one thousand) and shata (one hundred). 61734902 is
spelt '6 kuti 17 lakh 34 hajar 9 shata 2'. The texts are those of the C++
library libkuti, which this package's extension module is built from.

    spell(value)               the spelling of one integer
    spell_many(values)         the spellings of an iterable or an integer array
    spell_stream(source, sink) the kuti program's job between binary files
    survey_piece(data)         a piece of a larger input: what it holds
    after_piece(before, survey, last=False)
                               the boundary after it, from the one before
    spell_piece(data, before, target, last=False)
                               its lines, written to a binary file

spell_stream returns the count of lines as a StreamResult, an int whose
stopped_at tells where a token that is not a number stopped the run (a
StoppedAt, its offset and first bytes), None where the input ended; with
strict=True it raises NotANumberError, a ValueError, at such a token.

The pieces of a larger input, cut at any byte, are surveyed anywhere, in
any order; their surveys (PieceSurvey) are joined in order, from
PieceBoundary(), the start of the input, with after_piece, and each piece is
then spelt anywhere with the boundary before it. Their lines, joined in
order, are those of spell_stream over the whole. PieceReading tells where
the reading stands at a boundary. kuti.dask (which needs Dask; importing
kuti does not import it) spells a file so on a Dask cluster.

spell_stream releases the GIL while it spells, and spell_many while it
spells each block of 4096 values or more (it keeps it for fewer, which cost
less than taking it back), so other threads run meanwhile; both run signal
handlers as they go, so Ctrl-C stops them. spell holds the GIL.
`python -m kuti [OPTION]... [FILE]...` runs the kuti program itself.
"""

from ._kuti import after_piece, spell, spell_many, spell_piece, spell_stream, survey_piece
from ._kuti import version as __version__
from ._pieces import PieceBoundary, PieceReading, PieceSurvey
from ._stream import NotANumberError, StoppedAt, StreamResult

__all__ = ["spell", "spell_many", "spell_stream", "StreamResult", "StoppedAt", "NotANumberError",
           "survey_piece", "after_piece", "spell_piece", "PieceSurvey", "PieceBoundary", "PieceReading",
           "__version__"]
