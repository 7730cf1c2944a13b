"""kuti.dask's calls for test_dask.py, each run in a process of its own, so
that the tests' process never imports Dask: distributed and its kin would
leave threads and caches there, whose allocations the memory tests of
test_references.py see.

    python3 dask_jobs.py cluster
        starts a distributed.LocalCluster of two worker processes, a thread
        each, prints its scheduler's address and closes it when standard
        input ends
    python3 dask_jobs.py ADDRESS JOB
        runs the JSON job (see run()) on the cluster at ADDRESS and prints
        its result as JSON
"""

import errno
import io
import json
import os
import resource
import shutil
import sys
import threading


def peak_kib():
    """This process's peak resident memory, in KiB (Linux's ru_maxrss)."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


class FullFile(io.FileIO):
    """A file on a disk that fills up after 1000 bytes."""

    def write(self, data):
        if self.tell() + len(data) > 1000:
            raise OSError(errno.ENOSPC, "No space left on device")
        return super().write(data)


#: The room of a small disk, in bytes: that of the files in the folder
#: written to, whoever writes them.
SMALL_DISK = 120_000


class SmallDiskFile(io.FileIO):
    """A file on a small disk, which writes what fits in the room left and
    then fails, as a full disk does."""

    def write(self, data):
        used = 0
        for entry in os.scandir(os.path.dirname(self.name)):
            try:
                used += entry.stat().st_size
            except FileNotFoundError:
                pass  # removed meanwhile
        room = max(0, SMALL_DISK - used)
        if len(data) > room:
            super().write(data[:room])
            raise OSError(errno.ENOSPC, "No space left on device")
        return super().write(data)


def fake_filesystems():
    """fsspec protocols over local files, for the faults that a test cannot
    make on a real disk; the workers have the classes from the pickled
    filesystems.

    fulldisk://  files written fail after 1000 bytes
    smalldisk:// a small disk (SMALL_DISK): the local filesystem, whose
                 rename needs no room
    smallstore:// a small disk whose move is a copy and a removal, as object
                 storage's is: a copy cut short leaves a part not whole
    rewrite://   the local filesystem, where the first read of a file PATH
                 for which PATH.next is there writes PATH.next over PATH, in
                 place, after reading its old bytes
    """
    import fsspec
    from fsspec.implementations.local import LocalFileSystem
    from fsspec import AbstractFileSystem

    def local_protocol(name, write_file=None, read=None):
        class Local(LocalFileSystem):
            protocol = name

            @classmethod
            def _strip_protocol(cls, path):
                return super()._strip_protocol(str(path).replace(f"{name}://", "", 1))

            def _open(self, path, mode="rb", **options):
                if "w" in mode and write_file is not None:
                    return write_file(self._strip_protocol(path), "wb")
                return super()._open(path, mode, **options)

            def cat_file(self, path, start=None, end=None, **options):
                data = super().cat_file(path, start=start, end=end, **options)
                if read is not None:
                    read(self._strip_protocol(path))
                return data

        fsspec.register_implementation(name, Local, clobber=True)

    def rewrite(path):
        try:
            os.rename(f"{path}.next", f"{path}.taken")  # by one reader alone
        except FileNotFoundError:
            return
        with open(f"{path}.taken", "rb") as new, open(path, "r+b") as old:
            old.write(new.read())

    local_protocol("fulldisk", write_file=FullFile)
    local_protocol("smalldisk", write_file=SmallDiskFile)
    local_protocol("rewrite", read=rewrite)

    class SmallStore(AbstractFileSystem):
        protocol = "smallstore"
        root_marker = "/"

        @classmethod
        def _strip_protocol(cls, path):
            return str(path).replace("smallstore://", "", 1).rstrip("/") or "/"

        def ls(self, path, detail=True, **options):
            return LocalFileSystem().ls(self._strip_protocol(path), detail=detail)

        def info(self, path, **options):
            return LocalFileSystem().info(self._strip_protocol(path))

        def makedirs(self, path, exist_ok=False):
            os.makedirs(self._strip_protocol(path), exist_ok=exist_ok)

        def rm(self, path, recursive=False, maxdepth=None):
            os.remove(self._strip_protocol(path))

        def _open(self, path, mode="rb", **options):
            if "w" in mode:
                return SmallDiskFile(self._strip_protocol(path), "wb")
            return open(self._strip_protocol(path), mode)

        def mv(self, path1, path2, **options):
            with open(self._strip_protocol(path1), "rb") as source, \
                    SmallDiskFile(self._strip_protocol(path2), "wb") as copy:
                shutil.copyfileobj(source, copy, 8192)
            os.remove(self._strip_protocol(path1))

    fsspec.register_implementation("smallstore", SmallStore, clobber=True)


def spell_file(client, job):
    """spell_file over the job, {"source", "target", "blocksize"}, with the
    bytes "put" (hex) written to the source first where they are given:
    {"lines", "stopped_at": [offset, token] or None} or {"error": the
    exception's class, "oserror": whether it is an OSError, "message"}."""
    import fsspec

    import kuti.dask

    if "put" in job:
        with fsspec.open(job["source"], "wb") as source:
            source.write(bytes.fromhex(job["put"]))
    try:
        lines = kuti.dask.spell_file(job["source"], job["target"], blocksize=job["blocksize"], client=client)
    except Exception as error:
        return {"error": type(error).__name__, "oserror": isinstance(error, OSError), "message": str(error)}
    assert type(lines) is kuti.StreamResult, type(lines)
    stopped = lines.stopped_at
    return {"lines": int(lines), "stopped_at": None if stopped is None else [stopped.offset, stopped.token.hex()]}


def spell_files(client, jobs):
    """spell_file over each of `jobs`, in turn: their results. The fake
    filesystems' protocols are there."""
    fake_filesystems()
    return [spell_file(client, job) for job in jobs]


def spell_files_at_once(client, jobs):
    """spell_file over each of `jobs` at the same moment, each in a thread
    of its own, on the one client: their results."""
    start = threading.Barrier(len(jobs))
    results = [None] * len(jobs)

    def run(i):
        start.wait()
        results[i] = spell_file(client, jobs[i])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def peak_memory(client, job):
    """spell_file over the job on workers started afresh, with each worker's
    peak resident memory before it (with kuti.dask imported) and after."""
    client.restart()
    client.run(lambda: __import__("kuti.dask") and None)
    before = client.run(peak_kib)
    [result] = spell_files(client, [job])
    after = client.run(peak_kib)
    return {"result": result, "workers": {worker: [before[worker], after[worker]] for worker in after}}


def spell_column(client, job):
    """kuti.dask.spell_column over int64 values in partitions, computed on the
    cluster: the texts, the index and the name."""
    import dask.dataframe
    import numpy
    import pandas

    import kuti.dask

    values = numpy.random.default_rng(job["seed"]).integers(-10**6, 2**63 - 1, job["values"], dtype=numpy.int64)
    series = pandas.Series(values, index=numpy.arange(len(values)) * 3, name="value")
    spelt = kuti.dask.spell_column(dask.dataframe.from_pandas(series, npartitions=job["partitions"]))
    assert spelt.dtype == object
    computed = client.compute(spelt).result()
    return {"texts": computed.tolist(), "expected": kuti.spell_many(values),
            "index_kept": computed.index.equals(series.index), "name": computed.name}


def run(address, job):
    import distributed

    with distributed.Client(address) as client:
        kind = job.pop("kind")
        if kind == "files":
            return spell_files(client, job["jobs"])
        if kind == "at once":
            return spell_files_at_once(client, job["jobs"])
        if kind == "memory":
            return peak_memory(client, job)
        if kind == "column":
            return spell_column(client, job)
        raise ValueError(kind)


def cluster():
    import distributed

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as local:
        print(local.scheduler_address, flush=True)
        sys.stdin.read()


if __name__ == "__main__":
    if sys.argv[1:] == ["cluster"]:
        cluster()
    else:
        print(json.dumps(run(sys.argv[1], json.loads(sys.argv[2]))))
