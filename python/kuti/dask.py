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
first reads its block and returns the block's survey, a few ints; the
client joins the surveys in order with after_piece, which gives the boundary
before each block (the lines before it among them). Each task of the second
reads its block again and spells it with the boundary before it, writing
through to its part file. A task thus holds one block and some buffers, and
a number of any length may span any number of blocks.

The source and the target are any paths or URLs that fsspec opens (local
files, or s3://, gs://, ... where its packages are installed), as seen by
the client and by every worker: on a cluster of several machines, shared
or object storage. The target folder must be new or empty; it gets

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

Each part is written under a temporary name, `.part-00000.txt.<hex>.partial`
in the same folder, and renamed to its own name once complete, so a part of
that name is always whole. A run that fails leaves no _SUCCESS: the parts
written so far may be there, but the folder is incomplete. A task that fails
removes its temporary file (a worker that dies cannot: Dask runs its task
again, and the dead one's hidden .partial file stays); nothing of the
user's is ever removed, and a target folder that holds any file is refused
before anything is read.

Without `client`, spell_file starts a distributed.LocalCluster of two worker
processes with a thread each for the call and closes it at the end; with
one, it runs on that client's cluster, whose workers need kuti installed
(and fsspec, which Dask brings).

Importing kuti does not import this module nor Dask: `import kuti.dask`
does, and needs dask, distributed and, for spell_column, pandas.
"""

import argparse
import re
import sys
import uuid
import warnings
from typing import List, Optional, Sequence, Tuple

import dask.utils
import distributed
import fsspec.core

import kuti

#: The default size of a block, in bytes: 16 MiB.
BLOCKSIZE = 16 * 2**20

# The bytes kuti takes for white space, which end a token.
_TOKEN = re.compile(rb"[^ \t\n\v\f\r]*")


class SpellFileError(OSError):
    """A source that cannot be read, or a target that cannot be written or
    is refused; str() of it names the path and says why."""


def _reason(error: BaseException) -> str:
    """Why an OSError (or other error) happened, in a few words."""
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error) or type(error).__name__


def _read_block(fs, path: str, url: str, offset: int, size: int) -> bytes:
    """Bytes [offset, offset + size) of the source, all of them."""
    if size == 0:
        return b""
    try:
        data = fs.cat_file(path, start=offset, end=offset + size)
    except Exception as error:
        raise SpellFileError(f"cannot read {url}: {_reason(error)}") from error
    if len(data) != size:
        raise SpellFileError(f"cannot read {url}: it changed during the run: {len(data)} bytes at "
                             f"offset {offset}, where {size} were read before")
    return data


def _survey_block(fs, path: str, url: str, offset: int, size: int) -> kuti.PieceSurvey:
    """The first pass over a block, run on a worker: its survey."""
    return kuti.survey_piece(_read_block(fs, path, url, offset, size))


def _spell_block(fs, path: str, url: str, offset: int, size: int, before: kuti.PieceBoundary,
                 last: bool, target_fs, folder: str, target: str, name: str) -> int:
    """The second pass over a block, run on a worker: its lines, written to
    the part file `name` of `folder`, the target `target`, under a temporary
    name first. Returns the count of lines written."""
    data = _read_block(fs, path, url, offset, size)
    final = f"{folder}/{name}"
    temporary = f"{folder}/.{name}.{uuid.uuid4().hex}.partial"
    try:
        with target_fs.open(temporary, "wb") as part:
            lines = kuti.spell_piece(data, before, part, last=last)
        target_fs.mv(temporary, final)
    except BaseException as error:
        try:
            target_fs.rm(temporary)
        except Exception:
            pass  # it may never have been made
        if isinstance(error, Exception):
            raise SpellFileError(f"cannot write {target.rstrip('/')}/{name}: {_reason(error)}") from error
        raise
    return lines


def _prepare_target(target: str):
    """The target's filesystem and folder, made where it was not there; a
    SpellFileError where it holds a file already or cannot be made."""
    try:
        fs, folder = fsspec.core.url_to_fs(target)
        folder = folder.rstrip("/") or folder
        if fs.exists(folder):
            if not fs.isdir(folder):
                raise SpellFileError(f"cannot write {target}: it is a file, not a folder")
            if fs.ls(folder, detail=False):
                raise SpellFileError(f"cannot write {target}: the folder holds files already; "
                                     f"give a new or empty folder")
        else:
            fs.makedirs(folder, exist_ok=True)
    except SpellFileError:
        raise
    except Exception as error:
        raise SpellFileError(f"cannot write {target}: {_reason(error)}") from error
    return fs, folder


def _open_source(source: str):
    """The source's filesystem, path and size in bytes; a SpellFileError
    where it cannot be read."""
    try:
        fs, path = fsspec.core.url_to_fs(source)
        if fs.isdir(path):
            raise IsADirectoryError(21, "Is a directory")
        size = fs.size(path)
        if size is None:
            raise OSError("its size is not known")
    except Exception as error:
        raise SpellFileError(f"cannot read {source}: {_reason(error)}") from error
    return fs, path, size


def _blocks(size: int, blocksize: int) -> List[Tuple[int, int]]:
    """The blocks of a source of `size` bytes, as (offset, size): one empty
    block for an empty source, so that the input still has a last piece."""
    return [(offset, min(blocksize, size - offset)) for offset in range(0, size, blocksize)] or [(0, 0)]


def _gather(client, futures):
    """The results of `futures`; on the first failure the others are
    cancelled and its exception raised."""
    try:
        return client.gather(futures)
    except BaseException:
        client.cancel(futures)
        raise


def _stopped_at(fs, path: str, url: str, offset: int) -> kuti.StoppedAt:
    """The token that stopped the run at `offset`: its first bytes, up to the
    white space or the end of the input after it, at most 40, as
    kuti.spell_stream gives them."""
    try:
        data = fs.cat_file(path, start=offset, end=offset + 40)
    except Exception as error:
        raise SpellFileError(f"cannot read {url}: {_reason(error)}") from error
    return kuti.StoppedAt(offset, _TOKEN.match(data).group())


def _run(source: str, target: str, blocksize: int, client) -> Tuple[kuti.StreamResult, int]:
    """spell_file on `client`: the count of lines, and the count of parts."""
    fs, path, size = _open_source(source)
    target_fs, folder = _prepare_target(target)
    blocks = _blocks(size, blocksize)
    last = len(blocks) - 1

    surveys = _gather(client, [client.submit(_survey_block, fs, path, source, offset, length, pure=False)
                               for offset, length in blocks])
    boundaries = [kuti.PieceBoundary()]
    for i, survey in enumerate(surveys):
        boundaries.append(kuti.after_piece(boundaries[-1], survey, last=i == last))
    end = boundaries[-1]

    # The blocks in which numbers end, each a part; the others, white space
    # or the inside of a long number, or after the run stopped, write nothing.
    spelt = [i for i in range(len(blocks)) if boundaries[i + 1].lines > boundaries[i].lines]
    width = max(5, len(str(len(spelt) - 1)))
    futures = [client.submit(_spell_block, fs, path, source, *blocks[i], boundaries[i], i == last,
                             target_fs, folder, target, f"part-{part:0{width}d}.txt", pure=False)
               for part, i in enumerate(spelt)]
    written = _gather(client, futures)
    for i, lines in zip(spelt, written):
        if lines != boundaries[i + 1].lines - boundaries[i].lines:
            raise SpellFileError(f"cannot write {target}: block {i} of {source} wrote {lines} lines, "
                                 f"not {boundaries[i + 1].lines - boundaries[i].lines}")

    stopped_at = None
    if end.reading == kuti.PieceReading.STOPPED:
        stopped_at = _stopped_at(fs, path, source, end.token_offset)
    try:
        with target_fs.open(f"{folder}/_SUCCESS", "wb"):
            pass
    except Exception as error:
        raise SpellFileError(f"cannot write {target.rstrip('/')}/_SUCCESS: {_reason(error)}") from error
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
    source, target = str(source), str(target)
    if client is not None:
        return _run(source, target, blocksize, client)
    # The source and the target are looked at before a cluster is started.
    _open_source(source)
    _prepare_target(target)
    own = _local_client()
    try:
        return _run(source, target, blocksize, own)
    finally:
        cluster = own.cluster
        own.close()
        cluster.close()


def spell_file(source, target, *, blocksize: int = BLOCKSIZE, client=None) -> kuti.StreamResult:
    """Do the kuti program's job over the file `source` on a Dask cluster,
    writing the lines as part files into the folder `target`; return the
    count of lines.

    source and target are paths or URLs that fsspec opens, seen alike by
    this process and the workers. The source is cut into blocks of
    `blocksize` bytes, each surveyed and then spelt by a task that holds
    that block alone. target must be a new or empty folder: it gets
    part-00000.txt, part-00001.txt, ..., whose concatenation in name order
    is byte for byte the output of `kuti SOURCE`, each written under a
    temporary name and renamed once complete, and then _SUCCESS, written
    last. A block in which no line ends has no part, nor have the blocks
    after a token that is not a number.

    The count is a kuti.StreamResult, as kuti.spell_stream returns: its
    stopped_at tells where a token that is not a number ended the run, None
    where the input ended. A source that cannot be read, and a target that
    cannot be written or holds files already, raise SpellFileError, an
    OSError whose message names the path and the reason; no _SUCCESS is
    written then.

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
