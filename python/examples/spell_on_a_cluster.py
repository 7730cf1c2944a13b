"""Spells a dask.dataframe column of int64 values with kuti.dask.spell_column
(kuti.spell_many over each partition) on a Dask cluster, and checks the
texts against kuti's own spelling here.

    python3 spell_on_a_cluster.py [--values N] [--partitions N] [SCHEDULER]

With no SCHEDULER, it starts a distributed.LocalCluster of two worker
processes on this machine. With one, such as tcp://10.0.0.5:8786 (a
`dask scheduler` with `dask worker` processes started against it on other
machines, each with kuti installed), the same code spells on that cluster.
spell_many releases the GIL while it spells, so a worker's threads share
its cores too.
"""

import argparse
import os

import dask.dataframe
import distributed
import numpy
import pandas

import kuti
import kuti.dask


def worker_of(values: pandas.Series) -> pandas.Series:
    return pandas.Series([os.getpid()], dtype="int64")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scheduler", nargs="?", help="a running scheduler's address")
    parser.add_argument("--values", type=int, default=2_000_000)
    parser.add_argument("--partitions", type=int, default=8)
    options = parser.parse_args()

    values = numpy.random.default_rng(23).integers(-10**6, 10**15, options.values, dtype=numpy.int64)
    frame = dask.dataframe.from_pandas(pandas.DataFrame({"value": values}), npartitions=options.partitions)
    if options.scheduler:
        client = distributed.Client(options.scheduler)
    else:
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        client = distributed.Client(cluster)
    with client:
        spelt = kuti.dask.spell_column(frame["value"]).compute()
        workers = set(frame["value"].map_partitions(worker_of, meta=(None, "int64")).compute())
        cluster_size = len(client.scheduler_info()["workers"])
    if not options.scheduler:
        cluster.close()

    assert spelt.tolist() == kuti.spell_many(values), "the cluster's spellings differ"
    assert os.getpid() not in workers
    print(f"{len(spelt)} values in {options.partitions} partitions spelt by {len(workers)} "
          f"of the cluster's {cluster_size} worker processes")


if __name__ == "__main__":
    main()
