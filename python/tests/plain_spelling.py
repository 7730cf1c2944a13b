"""A plain-Python model of kuti: the spelling of a value and the program's
lines for an input, written from the README's rules with plain division and
one byte at a time, sharing nothing with the library. The tests compare the
extension with it, and bench/python_bench.py times its spell() as the
plain-Python spelling."""

UNITS = ((100_000, "lakh"), (1_000, "hajar"), (100, "shata"))
KUTI = 10_000_000
WHITE_SPACE = b" \t\n\v\f\r"
DIGITS = b"0123456789"


def _spell_group(value):
    """The words of a value below one kuti, or of a kuti count."""
    words = []
    for size, word in UNITS:
        count, value = divmod(value, size)
        if count:
            words += [str(count), word]
    if value:
        words.append(str(value))
    return words


def spell(value):
    """kuti.spell's text for the int `value`: "" for zero and negatives."""
    if value <= 0:
        return ""
    kuti, rest = divmod(value, KUTI)
    words = _spell_group(kuti) + ["kuti"] if kuti else []
    return " ".join(words + _spell_group(rest))


def _read(data):
    """The values the program reads from the bytes `data`, in order, then
    where it stopped: None at the end, or the offset where no number could
    be read."""
    at = 0
    while True:
        while at < len(data) and data[at] in WHITE_SPACE:
            at += 1
        if at == len(data):
            yield None
            return
        token = at
        negative = data[at] == ord("-")
        if data[at] in b"+-":
            at += 1
        start = at
        value = 0
        while at < len(data) and data[at] in DIGITS:
            value = (value * 10 + data[at] - ord("0")) % 2**64
            at += 1
        if at == start:
            yield token
            return
        value = -value % 2**64 if negative else value
        yield value - 2**64 if value >= 2**63 else value


def numbers(data):
    """The values the program reads from the bytes `data`, in order: signed
    decimal integers separated by white space, wrapped into the signed
    64-bit range, up to the end or the first place where none can be read."""
    return list(_read(data))[:-1]


def stopped_at(data):
    """Where the program's run on `data` stopped: None at the end of the
    input, or (offset, token) at a token that is not a number, the token
    running from that offset to the white space or the end after it, and
    cut at 40 bytes."""
    offset = list(_read(data))[-1]
    if offset is None:
        return None
    end = offset
    while end < len(data) and data[end] not in WHITE_SPACE:
        end += 1
    return offset, data[offset:min(end, offset + 40)]


def lines(data):
    """The program's output for the input `data`, as bytes."""
    out = []
    for position, value in enumerate(numbers(data), 1):
        text = spell(value)
        out.append(f"{position:3}." + (" " + text if text else "") + "\n")
    return "".join(out).encode()
