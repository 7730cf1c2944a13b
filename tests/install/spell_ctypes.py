"""Spells each value given after the library's path, with kuti_spell called
through ctypes in that library; prints "VALUE: TEXT" for each. Also checks
kuti_spell's contract as Python sees it: the length alone for a NULL buffer
of size 0, and a text cut short, with its NUL, in a buffer too small.

    python3 spell_ctypes.py LIBRARY VALUE...
"""

import ctypes
import sys


def main():
    library = ctypes.CDLL(sys.argv[1])
    kuti_spell = library.kuti_spell
    kuti_spell.argtypes = [ctypes.c_int64, ctypes.c_char_p, ctypes.c_size_t]
    kuti_spell.restype = ctypes.c_size_t

    for argument in sys.argv[2:]:
        value = int(argument)
        length = kuti_spell(value, None, 0)
        buffer = ctypes.create_string_buffer(length + 1)
        if kuti_spell(value, buffer, len(buffer)) != length or len(buffer.value) != length:
            sys.exit(f"kuti_spell({value}) gave a length other than {length}")
        if length > 0:
            short = ctypes.create_string_buffer(b"#" * 4, 4)
            if kuti_spell(value, short, len(short)) != length or short.raw != buffer.value[:3] + b"\0":
                sys.exit(f"kuti_spell({value}) into 4 bytes gave {short.raw!r}")
        print(f"{argument}: {buffer.value.decode('ascii')}")


if __name__ == "__main__":
    main()
