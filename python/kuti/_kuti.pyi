# The signatures of the extension module kuti._kuti, which the package kuti
# re-exports; their docstrings are in python/ext/.
from collections.abc import Iterable
from typing import Protocol, SupportsIndex

from _typeshed import ReadableBuffer

from ._stream import StreamResult

class _ReadSource(Protocol):
    def read(self, size: int, /) -> ReadableBuffer | None: ...

class _Read1Source(Protocol):
    def read1(self, size: int, /) -> ReadableBuffer | None: ...

class _ReadIntoSource(Protocol):
    def readinto(self, buffer: bytearray, /) -> int | None: ...

class _ReadInto1Source(Protocol):
    def readinto1(self, buffer: bytearray, /) -> int | None: ...

class _Sink(Protocol):
    def write(self, data: bytes, /) -> object: ...

version: str

def spell(value: SupportsIndex, /) -> str: ...
def spell_many(values: Iterable[SupportsIndex] | ReadableBuffer, /) -> list[str]: ...
def spell_stream(
    source: _ReadInto1Source | _Read1Source | _ReadIntoSource | _ReadSource, sink: _Sink, /, *, strict: bool = False
) -> StreamResult: ...
def run_program(arguments: list[str | bytes], /) -> int: ...
