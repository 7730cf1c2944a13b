"""kuti on a Dask cluster: the kuti program's job over a file too large for
one machine, and a dask column of integers spelt.

    spell_file(source, target, *, blocksize=16 MiB, client=None)
        the lines of `kuti SOURCE`, written as part files into the folder
        TARGET by the cluster's workers; returns the count of lines
    spell_column(series)
        a dask Series of integers spelt, a dask Series of str

    python3 -m kuti.dask [--scheduler ADDRESS] [--blocksize BYTES] SOURCE TARGET

spell_file cuts the source into blocks of `blocksize` bytes, at any byte,
and works in two passes of tasks with the piece calls of the package
(kuti.survey_piece, kuti.after_piece, kuti.spell_piece). Each task of the
first reads its block and returns the block's survey, a few ints, and its
CRC-32; the client joins the surveys in order with after_piece, which gives
the boundary before each block (the lines before it among them). Each task
of the second reads its block again, checks that its CRC-32 is the same,
and spells it with the boundary before it, writing through to its part
file. A task thus holds one block and some buffers, and a number of any
length may span any number of blocks; a source rewritten between the two
passes, even at the same size, is an error.

A source that cannot be cut into blocks read by offset, the same bytes
twice, is read once from start to end by the calling process, as the
program reads it, into one part: a pipe, a file whose size reads as 0 but
has content (those of /proc), one whose size is not known.

The source and the target are any paths or URLs that fsspec opens (local
files, or s3://, gs://, ... where its packages are installed), as seen by
the client and by every worker: on a cluster of several machines, shared
or object storage; a worker that does not see them (memory://, which is
each process's own, on worker processes) is told before anything is read.
The target folder must be new or empty; it gets

    part-00000.txt, part-00001.txt, ...
        the lines, in order: their concatenation in name order is, byte for
        byte, the output of `kuti SOURCE`. A block in which no number ends
        (white space, or the inside of a long number) has no part, nor have
        the blocks after a token that is not a number, where the run ends as
        the program's does; the parts are numbered from 0 without gaps, five
        digits or more, as many as the last needs. An input without numbers
        has no part at all.
    _SUCCESS
        empty, written last, once every part is complete.

The run claims the folder before it reads anything, by an exclusive create
of the file _RUNNING in it (see _Claim), and looks at it then: a folder
that holds any other file, or that another run has claimed, is refused.
_RUNNING is removed after _SUCCESS is written, or after a failure.

Each part is written under a temporary name, `.part-00000.txt.<hex>.partial`
in the same folder, and renamed to its own name once complete, so a part of
that name is always whole: os.replace on the local filesystem; elsewhere
fsspec's mv, a copy on object storage, after which the part's size is
checked and a part cut short removed. A run that fails leaves no _SUCCESS:
the parts written so far may be there, but the folder is incomplete. A task
that fails removes its temporary file (a worker that dies cannot: Dask runs
its task again, and the dead one's hidden .partial file stays); nothing of
the user's is ever removed.

Without `client`, spell_file starts a distributed.LocalCluster of two worker
processes with a thread each for the call and closes it at the end; with
one, it runs on that client's cluster, whose workers need kuti installed
(and fsspec, which Dask brings).

Importing kuti does not import this module nor Dask: `import kuti.dask`
does, and needs dask, distributed and, for spell_column, pandas.
"""

import argparse
import concurrent.futures
import errno
import io
import os
import sys
import uuid
import warnings
import zlib
from typing import Callable, List, NamedTuple, Optional, Sequence, Tuple

import dask.utils
import distributed
import fsspec.core
from fsspec.implementations.local import LocalFileSystem

import kuti

#: The default size of a block, in bytes: 16 MiB.
BLOCKSIZE = 16 * 2**20

# The bytes kuti takes for white space, which end a token.

# The file that claims the target folder for a run while the run writes
# there: made before anything is read, removed after _SUCCESS.
_CLAIM = "_RUNNING"


class SpellFileError(OSError):
    """A source that cannot be read, or a target that cannot be written or
    is refused; str() of it names the path and says why."""


# fsspec raises these with a path alone, and no words of the error.
_ERRNOS = ((FileNotFoundError, errno.ENOENT), (FileExistsError, errno.EEXIST),
           (IsADirectoryError, errno.EISDIR), (NotADirectoryError, errno.ENOTDIR),
           (PermissionError, errno.EACCES))


def _reason(error: BaseException) -> str:
    """Why an OSError (or other error) happened, in a few words."""
    if isinstance(error, OSError):
        if error.strerror:
            return error.strerror
        if error.errno:
            return os.strerror(error.errno)
        for kind, number in _ERRNOS:
            if isinstance(error, kind):
                return os.strerror(number)
    return str(error) or type(error).__name__


def _remove(fs, path: str) -> None:
    """Removes the file `path`, one of the run's own, where it is there."""
    try:
        fs.rm(path)
    except Exception:
        pass  # it may never have been made


def _read_block(fs, path: str, url: str, offset: int, size: int) -> bytes:
    """Bytes [offset, offset + size) of the source, all of them."""
    if size == 0:
        return b""
    try:
        data = fs.cat_file(path, start=offset, end=offset + size)
    except Exception as error:
        raise SpellFileError(f"cannot read {url}: {_reason(error)}") from error
    if len(data) != size:
        raise SpellFileError(f"cannot read {url}: it changed during the run, or its size is not that of "
                             f"its content: {len(data)} bytes at offset {offset}, where {size} were there "
                             f"before")
    return data


def _checksum(data: bytes) -> int:
    """A block's CRC-32: the two passes compare it, so that a source
    rewritten in between, even at the same size, is told. zlib's CRC-32 is
    the cheapest of the standard library's checks (some 6 GB/s on the
    development machine, where BLAKE2b does 1)."""
    return zlib.crc32(data)


def _checksum_alongside(data: bytes) -> concurrent.futures.Future:
    """The checksum of `data`, as a future. Where the block is large, it is
    taken by a thread of its own while the task's piece call runs: both
    release the GIL, so that the checksum adds little to a task's time
    where the machine has a core to spare."""
    future: concurrent.futures.Future = concurrent.futures.Future()
    if len(data) < 2**20:
        future.set_result(_checksum(data))
        return future
    executor = concurrent.futures.ThreadPoolExecutor(1)
    try:
        return executor.submit(_checksum, data)
    finally:
        executor.shutdown(wait=False)


def _survey_block(fs, path: str, url: str, offset: int, size: int) -> Tuple[kuti.PieceSurvey, int]:
    """The first pass over a block, run on a worker: its survey and its
    checksum."""
    data = _read_block(fs, path, url, offset, size)
    checksum = _checksum_alongside(data)
    return kuti.survey_piece(data), checksum.result()


def _put_in_place(fs, temporary: str, final: str, written: int, url: str) -> None:
    """Gives the complete part `temporary`, of `written` bytes, its own name
    `final`. The local filesystem renames it (os.replace, in one step). On
    the others, object storage among them, fsspec's mv is a copy and a
    removal, which a full disk or a broken connection can cut short: there
    the part's size is checked against what was written, and a part that is
    not whole is removed."""
    local = isinstance(fs, LocalFileSystem)
    try:
        if local:
            os.replace(temporary, final)
            return
        fs.mv(temporary, final)
        size = fs.size(final)
        if size != written:
            raise OSError(f"it held {size} bytes after the move from its temporary name, where "
                          f"{written} were written")
    except Exception as error:
        if not local:
            _remove(fs, final)
        _remove(fs, temporary)
        raise SpellFileError(f"cannot write {url}: {_reason(error)}") from error


def _write_part(target_fs, folder: str, target: str, name: str, write: Callable):
    """Calls write(file) with a file for the part `name` of `folder`, the
    target `target`, under a temporary name, and gives the part its own
    name once complete; a part of no bytes is removed. Returns what write
    returned."""
    url = f"{target.rstrip('/')}/{name}"
    temporary = f"{folder}/.{name}.{uuid.uuid4().hex}.partial"
    try:
        with target_fs.open(temporary, "wb") as part:
            result = write(part)
            written = part.tell()
    except BaseException as error:
        _remove(target_fs, temporary)
        if isinstance(error, Exception) and not isinstance(error, SpellFileError):
            raise SpellFileError(f"cannot write {url}: {_reason(error)}") from error
        raise
    if written == 0:
        _remove(target_fs, temporary)
    else:
        _put_in_place(target_fs, temporary, f"{folder}/{name}", written, url)
    return result


def _spell_block(fs, path: str, url: str, offset: int, size: int, checksum: int,
                 before: kuti.PieceBoundary, last: bool, target_fs, folder: str, target: str,
                 name: str) -> int:
    """The second pass over a block, run on a worker: its lines, written to
    the part file `name` of `folder`, the target `target`, after checking
    that the block holds the bytes of the first pass. Returns the count of
    lines written."""
    data = _read_block(fs, path, url, offset, size)
    now = _checksum_alongside(data)

    def write(part):
        lines = kuti.spell_piece(data, before, part, last=last)
        # Checked before the part is given its own name.
        if now.result() != checksum:
            raise SpellFileError(f"cannot read {url}: it changed during the run: the {size} bytes at "
                                 f"offset {offset} are not those read before")
        return lines

    return _write_part(target_fs, folder, target, name, write)


class _Claim:
    """A target folder claimed for one run: made where it was not there,
    with the file _RUNNING in it, and refused where it holds any other.

    The claim is an exclusive create (O_CREAT | O_EXCL) of _RUNNING, made
    before anything is read, then a look at the folder: of two runs into
    one target, one alone makes the file, and the other is refused before
    it reads or writes anything; a run that starts after one has ended
    sees its parts and _SUCCESS, which is written before _RUNNING is
    removed. A private folder renamed into place at the end would let both
    runs do all their work before one of them is refused, needs a rename of
    a folder, which object storage does not have, and would leave nothing
    to show a run under way. Filesystems without an exclusive create, such
    as object storage, get a look and a plain write of _RUNNING: there two
    runs started at the same moment are not told apart."""

    def __init__(self, target: str):
        self.target = target
        try:
            self.fs, folder = fsspec.core.url_to_fs(target)
            self.folder = folder.rstrip("/") or folder
            if self.fs.exists(self.folder) and not self.fs.isdir(self.folder):
                raise SpellFileError(f"cannot write {target}: it is a file, not a folder")
            self.fs.makedirs(self.folder, exist_ok=True)
        except SpellFileError:
            raise
        except Exception as error:
            raise SpellFileError(f"cannot write {target}: {_reason(error)}") from error
        self.claim = f"{self.folder}/{_CLAIM}"
        try:
            if isinstance(self.fs, LocalFileSystem):
                os.close(os.open(self.claim, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
            else:
                if self.fs.exists(self.claim):
                    raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST))
                with self.fs.open(self.claim, "wb"):
                    pass
        except FileExistsError as error:
            raise SpellFileError(f"cannot write {target}: another run is writing into it: it holds "
                                 f"{_CLAIM} (which a run that was killed leaves behind)") from error
        except Exception as error:
            raise SpellFileError(f"cannot write {target}: {_reason(error)}") from error
        try:
            names = [name.rstrip("/").rpartition("/")[2] for name in self.fs.ls(self.folder, detail=False)]
        except Exception as error:
            self.release()
            raise SpellFileError(f"cannot write {target}: {_reason(error)}") from error
        if any(name != _CLAIM for name in names):
            self.release()
            raise SpellFileError(f"cannot write {target}: the folder holds files already; give a new or "
                                 f"empty folder")

    def finish(self) -> None:
        """Writes _SUCCESS and gives the folder up."""
        try:
            with self.fs.open(f"{self.folder}/_SUCCESS", "wb"):
                pass
        except Exception as error:
            raise SpellFileError(f"cannot write {self.target.rstrip('/')}/_SUCCESS: {_reason(error)}") from error
        try:
            self.fs.rm(self.claim)
        except Exception as error:
            raise SpellFileError(f"cannot remove {self.target.rstrip('/')}/{_CLAIM}: {_reason(error)}") from error

    def release(self) -> None:
        """Gives the folder up after a failure."""
        _remove(self.fs, self.claim)


class _Source(NamedTuple):
    """A source, as given and as fsspec reaches it, with its size in bytes
    where it is cut into blocks, None where it is read from start to end."""

    url: str
    fs: object
    path: str
    size: Optional[int]


def _open_source(source: str) -> _Source:
    """The source, looked at; a SpellFileError where it cannot be read.

    A regular file of a known size of 1 byte or more is cut into blocks.
    Other sources are read from start to end, by this process, as the
    program reads them: a pipe, which another process cannot read; a file
    whose size reads as 0 but that has content, as those of /proc do; one
    whose size is not known; and an empty file."""
    try:
        fs, path = fsspec.core.url_to_fs(source)
        info = fs.info(path)
    except Exception as error:
        raise SpellFileError(f"cannot read {source}: {_reason(error)}") from error
    if info.get("type") == "directory":
        raise SpellFileError(f"cannot read {source}: {os.strerror(errno.EISDIR)}")
    size = info.get("size")
    if info.get("type") != "file" or not isinstance(size, int) or size < 1:
        size = None
    return _Source(source, fs, path, size)


class _Reader:
    """A source read from start to end, whose errors name it."""

    def __init__(self, file, url: str):
        self._file, self._url = file, url

    def readinto(self, buffer) -> int:
        try:
            return self._file.readinto(buffer)
        except Exception as error:
            raise SpellFileError(f"cannot read {self._url}: {_reason(error)}") from error


def _stream(source: _Source, claim: _Claim) -> Tuple[kuti.StreamResult, int]:
    """A source that is not cut into blocks, spelt by this process into
    part-00000.txt (none where it has no lines): the count of lines and of
    parts."""
    try:
        # fsspec's local files seek to their end when opened, which a pipe
        # and some of /proc's files refuse.
        if isinstance(source.fs, LocalFileSystem):
            file = open(source.path, "rb")
        else:
            file = source.fs.open(source.path, "rb")
    except Exception as error:
        raise SpellFileError(f"cannot read {source.url}: {_reason(error)}") from error
    with file:
        lines = _write_part(claim.fs, claim.folder, claim.target, "part-00000.txt",
                            lambda part: kuti.spell_stream(_Reader(file, source.url), part))
    return lines, 1 if lines else 0


def _blocks(size: int, blocksize: int) -> List[Tuple[int, int]]:
    """The blocks of a source of `size` bytes, as (offset, size)."""
    return [(offset, min(blocksize, size - offset)) for offset in range(0, size, blocksize)]


def _gather(client, futures):
    """The results of `futures`; on the first failure the others are
    cancelled and its exception raised."""
    try:
        return client.gather(futures)
    except BaseException:
        client.cancel(futures)
        raise


def _seen(fs, path: str, target_fs, claim: str) -> Tuple[bool, bool]:
    """Run on each worker: whether it sees the source and the claimed
    target."""
    def exists(fs, path):
        try:
            return bool(fs.exists(path))
        except Exception:
            return False
    return exists(fs, path), exists(target_fs, claim)


def _check_workers(client, source: _Source, claim: _Claim) -> None:
    """A SpellFileError where a worker does not see the source or the
    target as this process does: they are not on storage that all reach,
    or are memory://, which is each process's own."""
    seen = client.run(_seen, source.fs, source.path, claim.fs, claim.claim)
    for i, (verb, url, fs) in enumerate((("read", source.url, source.fs), ("write", claim.target, claim.fs))):
        blind = sorted(worker for worker, sees in seen.items() if not sees[i])
        if blind:
            why = ("memory:// is the memory of each process alone" if "memory" in fs.protocol else
                   "the source and the target must be on storage that every worker reaches")
            raise SpellFileError(f"cannot {verb} {url}: the workers {', '.join(blind)} do not see it "
                                 f"where this process does: {why}")


def _stopped_at(fs, path: str, url: str, offset: int) -> kuti.StoppedAt:
    """The token that stopped the run at `offset`, as the library reads it:
    spell_stream with strict=True from that byte stops there at once, having
    read on for the token's first bytes as far as its own rule takes it."""
    changed = SpellFileError(f"cannot read {url}: it changed during the run: "
                             f"the token at offset {offset} is no longer there")
    try:
        with fs.open(path, "rb") as source:
            source.seek(offset)
            kuti.spell_stream(source, _NoLines(changed), strict=True)
    except kuti.NotANumberError as stop:
        return kuti.StoppedAt(offset + stop.offset, stop.token)
    except SpellFileError:
        raise
    except Exception as error:
        raise SpellFileError(f"cannot read {url}: {_reason(error)}") from error
    raise changed


class _NoLines(io.RawIOBase):
    """A sink for a run that must spell nothing: its first write raises
    `error`, and the run ends there."""

    def __init__(self, error: Exception):
        super().__init__()
        self.error = error

    def writable(self) -> bool:
        return True

    def write(self, data) -> int:
        raise self.error


def _run(source: _Source, claim: _Claim, blocksize: int, client) -> Tuple[kuti.StreamResult, int]:
    """spell_file of a source cut into blocks, on `client`: the count of
    lines, and the count of parts."""
    _check_workers(client, source, claim)
    fs, path, url = source.fs, source.path, source.url
    blocks = _blocks(source.size, blocksize)
    last = len(blocks) - 1

    surveys = _gather(client, [client.submit(_survey_block, fs, path, url, offset, length, pure=False)
                               for offset, length in blocks])
    boundaries = [kuti.PieceBoundary()]
    for i, (survey, _) in enumerate(surveys):
        boundaries.append(kuti.after_piece(boundaries[-1], survey, last=i == last))
    end = boundaries[-1]

    # The blocks in which numbers end, each a part; the others, white space
    # or the inside of a long number, or after the run stopped, write nothing.
    spelt = [i for i in range(len(blocks)) if boundaries[i + 1].lines > boundaries[i].lines]
    width = max(5, len(str(len(spelt) - 1)))
    futures = [client.submit(_spell_block, fs, path, url, *blocks[i], surveys[i][1], boundaries[i],
                             i == last, claim.fs, claim.folder, claim.target, f"part-{part:0{width}d}.txt",
                             pure=False)
               for part, i in enumerate(spelt)]
    written = _gather(client, futures)
    for i, lines in zip(spelt, written):
        if lines != boundaries[i + 1].lines - boundaries[i].lines:
            raise SpellFileError(f"cannot write {claim.target}: block {i} of {url} wrote {lines} lines, "
                                 f"not {boundaries[i + 1].lines - boundaries[i].lines}")

    stopped_at = None
    if end.reading == kuti.PieceReading.STOPPED:
        stopped_at = _stopped_at(fs, path, url, end.token_offset)
    return kuti.StreamResult(end.lines, stopped_at), len(spelt)


def _local_client():
    """A new LocalCluster of two worker processes, a thread each, and a
    client of it."""
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    try:
        return distributed.Client(cluster)
    except BaseException:
        cluster.close()
        raise


def _spell_file(source: str, target: str, blocksize: int, client) -> Tuple[kuti.StreamResult, int]:
    if isinstance(blocksize, bool) or not isinstance(blocksize, int) or blocksize < 1:
        raise ValueError(f"blocksize must be a positive int, not {blocksize!r}")
    # The source and the target are looked at, and the target claimed,
    # before a cluster is started or anything is read.
    opened = _open_source(str(source))
    claim = _Claim(str(target))
    try:
        if opened.size is None:
            counts = _stream(opened, claim)
        elif client is not None:
            counts = _run(opened, claim, blocksize, client)
        else:
            own = _local_client()
            try:
                counts = _run(opened, claim, blocksize, own)
            finally:
                cluster = own.cluster
                own.close()
                cluster.close()
        claim.finish()
    except BaseException:
        claim.release()
        raise
    return counts


def spell_file(source, target, *, blocksize: int = BLOCKSIZE, client=None) -> kuti.StreamResult:
    """Do the kuti program's job over the file `source` on a Dask cluster,
    writing the lines as part files into the folder `target`; return the
    count of lines.

    source and target are paths or URLs that fsspec opens, seen alike by
    this process and the workers. The source is cut into blocks of
    `blocksize` bytes, each surveyed and then spelt by a task that holds
    that block alone, which checks that the block's bytes have not changed
    in between; a source that cannot be cut so (a pipe, a file whose size
    reads as 0, as /proc's do) is read once by this process into one part.
    target must be a new or empty folder, claimed for the run before
    anything is read by the file _RUNNING in it: it gets part-00000.txt,
    part-00001.txt, ..., whose concatenation in name order is byte for byte
    the output of `kuti SOURCE`, each written under a temporary name and
    renamed once complete, and then _SUCCESS, written last. A block in
    which no line ends has no part, nor have the blocks after a token that
    is not a number.

    The count is a kuti.StreamResult, as kuti.spell_stream returns: its
    stopped_at tells where a token that is not a number ended the run, None
    where the input ended. A source that cannot be read or that changes
    during the run, and a target that cannot be written, holds files
    already or is claimed by another run, raise SpellFileError, an OSError
    whose message names the path and the reason; no _SUCCESS is written
    then.

    Without client, a distributed.LocalCluster of two worker processes, a
    thread each, is started for the call and closed at its end; with a
    distributed.Client, the call runs on its cluster.
    """
    return _spell_file(source, target, blocksize, client)[0]


def _spell_partition(values):
    """The spellings of one partition of a column, run on a worker."""
    import pandas

    return pandas.Series(kuti.spell_many(values.to_numpy()), index=values.index, dtype=object,
                         name=values.name)


def spell_column(series):
    """The spellings of a dask Series of integers, as a dask Series of str
    with the same index and name: kuti.spell_many over each partition,
    lazily, as dask does. Values outside the signed 64-bit range, and values
    that are not integers, raise as spell_many raises, when computed."""
    return series.map_partitions(_spell_partition, meta=(series.name, object))


def _count(count: int, noun: str) -> str:
    return f"{count} {noun}" if count == 1 else f"{count} {noun}s"


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"kuti: {message}\nTry 'python3 -m kuti.dask --help' for more information.\n")


def main(arguments: Optional[Sequence[str]] = None) -> int:
    """python3 -m kuti.dask: spell_file from the command line. Returns the
    exit status: 0, or 1 after an error, printed as `kuti: MESSAGE`."""
    parser = _Parser(prog="python3 -m kuti.dask",
                     description="Spell the numbers of SOURCE as `kuti SOURCE` does, on a Dask "
                                 "cluster, into part files in the folder TARGET (new or empty): "
                                 "part-00000.txt, part-00001.txt, ..., then _SUCCESS. Prints the "
                                 "count of lines and of parts on standard error.")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler's address, such as tcp://10.0.0.5:8786; by "
                             "default a local cluster of two worker processes")
    parser.add_argument("--blocksize", metavar="BYTES", default=str(BLOCKSIZE),
                        help="the size of a block, in bytes or as 64MiB, 1GB (default 16MiB)")
    parser.add_argument("source", metavar="SOURCE", help="the file to read: a path or a URL fsspec opens")
    parser.add_argument("target", metavar="TARGET", help="the folder to write: a path or a URL")
    options = parser.parse_args(arguments)
    try:
        blocksize = dask.utils.parse_bytes(options.blocksize)
    except (ValueError, TypeError):
        blocksize = 0
    if blocksize < 1:
        parser.error(f"invalid block size '{options.blocksize}': give a positive count of bytes")
    # A local cluster's scheduler serves HTTP (its health checks) on port
    # 8787, or on another port where that is taken, with a warning that
    # would be the command's only output beside its own.
    warnings.filterwarnings("ignore", r"Port \d+ is already in use", UserWarning)
    try:
        if options.scheduler:
            with distributed.Client(options.scheduler) as client:
                lines, parts = _spell_file(options.source, options.target, blocksize, client)
        else:
            lines, parts = _spell_file(options.source, options.target, blocksize, None)
    except KeyboardInterrupt:
        raise
    except Exception as error:
        print(f"kuti: {error}", file=sys.stderr)
        return 1
    message = f"kuti: {_count(lines, 'line')} in {_count(parts, 'part')}"
    if lines.stopped_at is not None:
        message += f", the run ended at byte offset {lines.stopped_at.offset} by a token that is not a number"
    print(message, file=sys.stderr)
    return 0


if __name__ == "__main__":
    # The functions that the tasks run are those of kuti.dask, which the
    # workers import, not those of this __main__.
    from kuti.dask import main as _main

    sys.exit(_main())
