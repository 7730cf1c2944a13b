"""kuti: spells integers in kuti, lakh, hajar and shata.

Four units of the South Asian numbering: kuti (ten million), lakh (one
hundred thousand), hajar (one thousand) and shata (one hundred). 61734902 is
spelt '6 kuti 17 lakh 34 hajar 9 shata 2'. The texts are those of the C++
library libkuti, which this package's extension module is built from.

    spell(value)               the spelling of one integer
    spell_many(values)         the spellings of an iterable or an integer array
    spell_stream(source, sink) the kuti program's job between binary files

spell_stream returns the count of lines as a StreamResult, an int whose
stopped_at tells where a token that is not a number stopped the run (a
StoppedAt, its offset and first bytes), None where the input ended; with
strict=True it raises NotANumberError, a ValueError, at such a token.

spell_stream releases the GIL while it spells, and spell_many while it
spells each block of 4096 values or more (it keeps it for fewer, which cost
less than taking it back), so other threads run meanwhile; both run signal
handlers as they go, so Ctrl-C stops them. spell holds the GIL.
`python -m kuti [OPTION]... [FILE]...` runs the kuti program itself.
"""

from ._kuti import spell, spell_many, spell_stream
from ._kuti import version as __version__
from ._stream import NotANumberError, StoppedAt, StreamResult

__all__ = ["spell", "spell_many", "spell_stream", "StreamResult", "StoppedAt", "NotANumberError",
           "__version__"]
