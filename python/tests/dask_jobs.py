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
import resource
import sys


def peak_kib():
    """This process's peak resident memory, in KiB (Linux's ru_maxrss)."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


class FullFile(io.FileIO):
    """A file on a disk that fills up after 1000 bytes."""

    def write(self, data):
        if self.tell() + len(data) > 1000:
            raise OSError(errno.ENOSPC, "No space left on device")
        return super().write(data)


def full_disk():
    """fsspec's local files as the protocol fulldisk://, whose files written
    are FullFiles. The workers have the class from the pickled filesystem."""
    import fsspec
    from fsspec.implementations.local import LocalFileSystem

    class FullDisk(LocalFileSystem):
        protocol = "fulldisk"

        @classmethod
        def _strip_protocol(cls, path):
            return super()._strip_protocol(str(path).replace("fulldisk://", "", 1))

        def _open(self, path, mode="rb", **options):
            if "w" in mode:
                return FullFile(path, "wb")
            return super()._open(path, mode, **options)

    fsspec.register_implementation("fulldisk", FullDisk, clobber=True)


def spell_files(client, jobs):
    """spell_file over each of `jobs`, {"source", "target", "blocksize"}:
    for each, {"lines", "stopped_at": [offset, token] or None} or {"error":
    the exception's class, "oserror": whether it is an OSError, "message"}.
    A target of fulldisk:// is a local folder on a disk that fills up."""
    import kuti.dask

    full_disk()
    results = []
    for job in jobs:
        try:
            lines = kuti.dask.spell_file(job["source"], job["target"], blocksize=job["blocksize"],
                                         client=client)
        except Exception as error:
            results.append({"error": type(error).__name__, "oserror": isinstance(error, OSError),
                            "message": str(error)})
            continue
        assert type(lines) is kuti.StreamResult, type(lines)
        stopped = lines.stopped_at
        results.append({"lines": int(lines),
                        "stopped_at": None if stopped is None else [stopped.offset, stopped.token.hex()]})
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
