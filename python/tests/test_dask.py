# kuti.dask on a distributed.LocalCluster of two worker processes, started
# once for the module: spell_file's part files against the output of the
# program, build/kuti, over inputs cut into small blocks so that numbers,
# runs of white space and of digits and the token that stops the run all
# cross the blocks' edges; the files it refuses and the errors it raises;
# python3 -m kuti.dask; spell_column; and a file of a gigabyte in blocks of
# 16 MiB, with the workers' peak memory. The calls run in processes of their
# own (dask_jobs.py), as this one must not import Dask.
import hashlib
import importlib.util
import json
import os
import random
import re
import subprocess
import sys
from pathlib import Path

import pytest

import plain_spelling

JOBS = Path(__file__).with_name("dask_jobs.py")
MiB = 2**20


@pytest.fixture(scope="module")
def dask_modules():
    # Looked up, not imported: see dask_jobs.py.
    missing = [m for m in ("numpy", "pandas", "dask", "distributed") if importlib.util.find_spec(m) is None]
    if missing:
        pytest.skip(f"{', '.join(missing)} missing (Debian: python3-dask, python3-distributed, "
                    "python3-pandas, python3-numpy)")


@pytest.fixture(scope="module")
def scheduler(dask_modules):
    """The address of a LocalCluster of two worker processes, a thread each,
    that lives as long as this module's tests."""
    cluster = subprocess.Popen([sys.executable, str(JOBS), "cluster"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE)
    try:
        address = cluster.stdout.readline().decode().strip()
        assert address.startswith("tcp://"), address
        yield address
    finally:
        cluster.stdin.close()
        try:
            cluster.wait(timeout=60)
        except subprocess.TimeoutExpired:
            cluster.kill()
            cluster.wait()


def run_job(scheduler, **job):
    done = subprocess.run([sys.executable, str(JOBS), scheduler, json.dumps(job)], capture_output=True,
                          timeout=900)
    assert done.returncode == 0, done.stderr.decode()
    return json.loads(done.stdout)


def spell_files(scheduler, jobs):
    return run_job(scheduler, kind="files", jobs=jobs)


def program_output(program, path):
    return subprocess.run([program, str(path)], capture_output=True, check=True).stdout


def parts_of(target):
    """The part files of a finished target, in name order, after checking
    that it holds them and _SUCCESS alone, named from part-00000.txt on
    without gaps, none of them empty."""
    names = sorted(path.name for path in target.iterdir())
    assert "_SUCCESS" in names and (target / "_SUCCESS").read_bytes() == b""
    parts = [name for name in names if name != "_SUCCESS"]
    assert parts == [f"part-{i:05d}.txt" for i in range(len(parts))]
    assert all((target / name).stat().st_size > 0 for name in parts)
    return [target / name for name in parts]


def joined_parts(target):
    return b"".join(path.read_bytes() for path in parts_of(target))


def expected_stop(data):
    where = plain_spelling.stopped_at(data)
    return None if where is None else [where[0], where[1].hex()]


def random_input(rng):
    """A few kilobytes of numbers of 1 to 20 digits and runs of thousands of
    digits, signs, runs of white space of up to hundreds of bytes, and now
    and then a token that is not a number, which stops the run."""
    out = []
    for _ in range(rng.randint(0, 120)):
        kind = rng.random()
        if kind < 0.05:
            out.append("7" * rng.randint(900, 4000))
        elif kind < 0.08:
            out.append(" " * rng.randint(200, 700))
        else:
            out.append(rng.choice(["", "", "-", "+"]) + str(rng.randint(0, 10 ** rng.randint(1, 20))))
        out.append(rng.choice([" ", "\n", "\t", "\r\n", "  \v\f "]))
    if rng.random() < 0.4:
        out.insert(rng.randint(0, len(out)), rng.choice(["x", "1,000", "-", "+ 5", "\0", "7up"]))
    return "".join(out).encode("latin-1")


def check_target(program, source, target, result, name=None):
    data = source.read_bytes()
    output = program_output(program, source)
    assert joined_parts(target) == output, name or data
    assert result == {"lines": output.count(b"\n"), "stopped_at": expected_stop(data)}, name or data


def test_random_inputs_in_small_blocks(scheduler, program, tmp_path):
    rng = random.Random(20261216)
    jobs = []
    for i in range(16):
        source = tmp_path / f"input-{i}.txt"
        source.write_bytes(random_input(rng))
        jobs.append({"source": str(source), "target": str(tmp_path / f"out-{i}"),
                     "blocksize": rng.choice([97, 256, 300, 512])})
    for job, result in zip(jobs, spell_files(scheduler, jobs)):
        check_target(program, Path(job["source"]), Path(job["target"]), result)


# Inputs where the blocks, of 8 bytes, cut things as they come.
EDGES = {
    "empty": b"",
    "blank": b"  \n\t \r\n\v\f   \n",
    "not a number in the first block": b"12 x 34 56 78 90 12 34",
    "not a number in the last block": b"12 34 56 78 90 12 34 5x",
    "a sign alone at the very end": b"12 34 56 78 -",
    "a sign at a block's end": b"1 2 3 4-5 6 7",
    "blocks of white space only": b"12" + b" " * 40 + b"34\n",
    "a number ending at a block's edge": b"1234567 1234567\n",
    "a number running through blocks to the end": b"9" * 50,
    "numbers without white space between": b"1-2+3-4+5-6+7-8+9",
    "a token at the very first byte": b"abc 12",
    "a token longer than its first bytes, across blocks": b"12 " + b"x" * 60 + b" 5",
    "a sign before a letter": b"3 -a 4",
    "wrapping beyond 64 bits": b"-" + b"9" * 30 + b" 18446744073709551616 -9223372036854775809",
}


def test_inputs_cut_at_their_edges(scheduler, program, tmp_path):
    jobs = []
    for i, data in enumerate(EDGES.values()):
        (tmp_path / f"input-{i}.txt").write_bytes(data)
        jobs.append({"source": str(tmp_path / f"input-{i}.txt"), "target": str(tmp_path / f"out-{i}"),
                     "blocksize": 8})
    for name, job, result in zip(EDGES, jobs, spell_files(scheduler, jobs)):
        check_target(program, Path(job["source"]), Path(job["target"]), result, name)
    # An input with no lines has _SUCCESS alone; a run that stops in the
    # first block has the part of that block alone.
    assert parts_of(tmp_path / "out-0") == parts_of(tmp_path / "out-1") == []
    assert len(parts_of(tmp_path / "out-2")) == 1


def test_refusals_leave_no_success(scheduler, tmp_path):
    source = tmp_path / "input.txt"
    source.write_bytes(b"1 2 3 4 5 6 7 8 9\n" * 10)
    used = tmp_path / "used"
    used.mkdir()
    (used / "notes.txt").write_bytes(b"the user's")
    a_file = tmp_path / "a-file"
    a_file.write_bytes(b"")
    cases = [
        (str(source), str(used), r"cannot write .*used: the folder holds files already"),
        (str(tmp_path / "missing.txt"), str(tmp_path / "out-1"), r"cannot read .*missing\.txt: No such file"),
        (str(tmp_path), str(tmp_path / "out-2"), r"cannot read .*: Is a directory"),
        (str(source), str(a_file / "out"), r"cannot write .*a-file/out: Not a directory"),
        (str(source), str(a_file), r"cannot write .*a-file: it is a file, not a folder"),
    ]
    results = spell_files(scheduler, [{"source": s, "target": t, "blocksize": 16} for s, t, _ in cases])
    for (_, target, message), result in zip(cases, results):
        assert result["error"] == "SpellFileError" and result["oserror"], result
        assert re.fullmatch(message + ".*", result["message"]), result
        assert not Path(target, "_SUCCESS").exists()
    assert sorted(p.name for p in used.iterdir()) == ["notes.txt"]
    assert (used / "notes.txt").read_bytes() == b"the user's"
    assert a_file.read_bytes() == b""


def test_a_failed_write_leaves_no_success_nor_temporary_file(scheduler, tmp_path):
    source = tmp_path / "input.txt"
    source.write_bytes(b"1 2 3 4 5 6 7 8 9\n" * 2000)
    [result] = spell_files(scheduler, [{"source": str(source), "target": f"fulldisk://{tmp_path}/out",
                                        "blocksize": 4096}])
    assert result["error"] == "SpellFileError" and result["oserror"], result
    # The part is named by the target's URL, as given.
    assert re.fullmatch(rf"cannot write fulldisk://{re.escape(str(tmp_path))}/out/part-\d{{5}}\.txt: "
                        r"No space left on device", result["message"]), result
    # Parts renamed into place may stay (their tasks ended before the
    # failure was seen), each whole; nothing else.
    names = sorted(path.name for path in (tmp_path / "out").iterdir())
    assert all(re.fullmatch(r"part-\d{5}\.txt", name) for name in names), names


def folder_names(folder):
    return sorted(path.name for path in folder.iterdir())


def test_two_runs_into_one_target_at_once(scheduler, program, tmp_path):
    # Two runs start at the same moment into each target: one writes it
    # whole, the other is refused before it writes anything.
    sources = []
    for name, count in (("a", 3000), ("b", 2000)):
        sources.append(tmp_path / f"{name}.txt")
        sources[-1].write_bytes(b"".join(b"%d -%d\n" % (i, 7 * i) for i in range(count)))
    rounds = 3
    jobs = [{"source": str(source), "target": str(tmp_path / f"out-{i}"), "blocksize": 4096}
            for i in range(rounds) for source in sources]
    results = run_job(scheduler, kind="at once", jobs=jobs)
    for i in range(rounds):
        target = tmp_path / f"out-{i}"
        pair = results[2 * i:2 * i + 2]
        done = [j for j, result in enumerate(pair) if "lines" in result]
        assert len(done) == 1, pair
        [refused] = [result for result in pair if "lines" not in result]
        assert refused["error"] == "SpellFileError", refused
        assert re.fullmatch(rf"cannot write {re.escape(str(target))}: (another run is writing into it: it "
                            r"holds _RUNNING .*|the folder holds files already; give a new or empty folder)",
                            refused["message"]), refused
        check_target(program, sources[done[0]], target, pair[done[0]])
    # Claimed, it is refused, and stays as it was.
    claimed = tmp_path / "claimed"
    claimed.mkdir()
    (claimed / "_RUNNING").write_bytes(b"")
    [result] = spell_files(scheduler, [{"source": str(sources[0]), "target": str(claimed), "blocksize": 4096}])
    assert re.fullmatch(r"cannot write .*claimed: another run is writing into it: it holds _RUNNING "
                        r"\(which a run that was killed leaves behind\)", result.get("message", "")), result
    assert folder_names(claimed) == ["_RUNNING"]


def test_a_small_disk_leaves_whole_parts_alone(scheduler, tmp_path):
    # The lines take some 200 kB, the disk 120 kB. A local folder renames
    # each part into place; a store whose move is a copy cuts the copy
    # short, and the part that is not whole must not stay.
    source = tmp_path / "input.txt"
    source.write_bytes(b"1 2 3 4 5 6 7 8 9\n" * 2000)
    kinds = ["smalldisk", "smallstore"]
    jobs = [{"source": str(source), "target": str(tmp_path / "whole"), "blocksize": 4096}]
    jobs += [{"source": str(source), "target": f"{kind}://{tmp_path}/{kind}", "blocksize": 4096} for kind in kinds]
    whole, *results = spell_files(scheduler, jobs)
    assert "lines" in whole, whole
    expected = {path.name: path.read_bytes() for path in parts_of(tmp_path / "whole")}
    assert sum(map(len, expected.values())) > 150_000
    for kind, result in zip(kinds, results):
        assert result.get("error") == "SpellFileError", (kind, result)
        assert re.fullmatch(rf"cannot write {kind}://{re.escape(str(tmp_path))}/{kind}/part-\d{{5}}\.txt: "
                            r"No space left on device", result["message"]), result
        names = folder_names(tmp_path / kind)
        assert names and set(names) <= set(expected), (kind, names)
        for name in names:
            assert (tmp_path / kind / name).read_bytes() == expected[name], (kind, name)


def test_sources_whose_size_is_not_that_of_their_content(scheduler, program, tmp_path):
    # /proc's files have a size of 0 and content; they are read as the
    # program reads them, by the client. This process's stat, which cannot
    # be read from its end, starts with its pid, and then its name stops
    # the run.
    sources = ["/proc/sys/kernel/pid_max", f"/proc/{os.getpid()}/stat"]
    for i, source in enumerate(sources):
        assert Path(source).stat().st_size == 0
        done = run_module("--scheduler", scheduler, "--blocksize", 8, source, tmp_path / f"proc-{i}")
        assert done.returncode == 0, done.stderr
        output = program_output(program, source)
        assert output.count(b"\n") == 1
        assert re.fullmatch(rb"kuti: 1 line in 1 part(, the run ended at byte offset \d+ by a token that is "
                            rb"not a number)?\n", done.stderr), done.stderr
        assert joined_parts(tmp_path / f"proc-{i}") == output
    # A pipe, which the workers cannot open: the client reads it.
    source = tmp_path / "input.txt"
    source.write_bytes(b"38215 61734902\n" * 700 + b"-5 7up 9\n")
    done = subprocess.run(["bash", "-c", 'exec "$0" -m kuti.dask --scheduler "$1" --blocksize 1000 <(cat "$2") "$3"',
                           sys.executable, scheduler, source, tmp_path / "pipe"], capture_output=True, timeout=600)
    assert (done.returncode, done.stdout) == (0, b""), done.stderr
    output = program_output(program, source)
    offset, _ = plain_spelling.stopped_at(source.read_bytes())
    assert done.stderr == (b"kuti: %d lines in 1 part, the run ended at byte offset %d by a token that is not "
                           b"a number\n" % (output.count(b"\n"), offset))
    assert joined_parts(tmp_path / "pipe") == output
    # An empty pipe, as an empty file: no part, and _SUCCESS.
    done = run_module("--scheduler", scheduler, "/dev/null", tmp_path / "null")
    assert (done.returncode, done.stderr) == (0, b"kuti: 0 lines in 0 parts\n"), done.stderr
    assert parts_of(tmp_path / "null") == []


def test_a_source_rewritten_during_the_run(scheduler, tmp_path):
    # The first read of rewrite://PATH writes PATH.next over PATH, of the
    # same size, after reading the old bytes: the first pass has read some
    # blocks of the old, the second reads the new.
    source = tmp_path / "input.txt"
    source.write_bytes(b"1111 2222 3333 4444")
    Path(f"{source}.next").write_bytes(b"5555 6666 7777 8888")
    [result] = spell_files(scheduler, [{"source": f"rewrite://{source}", "target": str(tmp_path / "out"),
                                        "blocksize": 8}])
    assert source.read_bytes() == b"5555 6666 7777 8888"
    assert result.get("error") == "SpellFileError", result
    assert re.fullmatch(rf"cannot read rewrite://{re.escape(str(source))}: it changed during the run: the "
                        r"\d bytes at offset \d+ are not those read before", result["message"]), result
    assert not (tmp_path / "out" / "_SUCCESS").exists() and not (tmp_path / "out" / "_RUNNING").exists()
    assert all(re.fullmatch(r"part-\d{5}\.txt", name) for name in folder_names(tmp_path / "out"))


def test_memory_urls_on_worker_processes(scheduler, tmp_path):
    # Each worker process has a memory:// of its own, empty.
    source = tmp_path / "input.txt"
    source.write_bytes(b"1 2 3\n")
    results = spell_files(scheduler, [
        {"source": "memory://m_src.txt", "put": b"38215 61734902\n".hex(), "target": str(tmp_path / "out"),
         "blocksize": 8},
        {"source": str(source), "target": "memory://m_out", "blocksize": 8},
    ])
    for (verb, url), result in zip((("read", "memory://m_src.txt"), ("write", "memory://m_out")), results):
        assert result.get("error") == "SpellFileError", result
        assert re.fullmatch(rf"cannot {verb} {url}: the workers tcp://\S+, tcp://\S+ do not see it where "
                            r"this process does: memory:// is the memory of each process alone",
                            result["message"]), result
    assert folder_names(tmp_path / "out") == []


def run_module(*arguments, **options):
    return subprocess.run([sys.executable, "-m", "kuti.dask", *map(str, arguments)], capture_output=True,
                          timeout=600, **options)


def test_the_command_on_the_cluster(scheduler, program, tmp_path):
    source = tmp_path / "input.txt"
    source.write_bytes(b"38215 61734902\n" * 500 + b"5 ,000 7\n")
    done = run_module("--scheduler", scheduler, "--blocksize", 1000, source, tmp_path / "out")
    assert (done.returncode, done.stdout) == (0, b"")
    assert done.stderr == (b"kuti: 1001 lines in 8 parts, the run ended at byte offset 7502 "
                           b"by a token that is not a number\n")
    assert joined_parts(tmp_path / "out") == program_output(program, source)
    # Refused: a status of 1 and a message; usage errors: 2.
    done = run_module("--scheduler", scheduler, source, tmp_path / "out")
    assert done.returncode == 1 and re.fullmatch(rb"kuti: cannot write .*out: the folder holds files "
                                                 rb"already; give a new or empty folder\n", done.stderr)
    for arguments in (["--blocksize", "0", source, tmp_path / "o"], [source], ["--nothing", source, "o"]):
        done = run_module(*arguments)
        assert done.returncode == 2 and done.stderr.startswith(b"kuti: "), done.stderr
        assert not (tmp_path / "o").exists()


def test_the_command_on_its_own_local_cluster(dask_modules, program, tmp_path):
    source = tmp_path / "input.txt"
    source.write_bytes(b"-7 100100\n" * 3000)  # 30000 bytes, 8 blocks
    done = run_module("--blocksize", "4KiB", source, tmp_path / "out")
    assert done.returncode == 0, done.stderr.decode()
    assert done.stderr == b"kuti: 6000 lines in 8 parts\n", done.stderr.decode()
    assert joined_parts(tmp_path / "out") == program_output(program, source)


def test_importing_kuti_imports_no_dask():
    done = subprocess.run([sys.executable, "-c", "import sys, kuti; print(sorted(m for m in sys.modules "
                           "if m.partition('.')[0] in ('dask', 'distributed', 'pandas', 'fsspec')))"],
                          capture_output=True, check=True)
    assert done.stdout == b"[]\n"


def test_a_column_spelt(scheduler):
    result = run_job(scheduler, kind="column", seed=7, values=50_000, partitions=6)
    assert result["texts"] == result["expected"]
    assert result["index_kept"] and result["name"] == "value"


def a_gigabyte(path):
    """A file of 1 GiB: a pattern of 1 MiB and 12345 bytes repeated, numbers
    of 1 to 5000 digits (some negative) between single bytes of white
    space, so that the lines are short beside the bytes, and at its end a
    number of 100 MiB that runs into the end of the input, spanning seven
    blocks. Made with NumPy in a second or two."""
    import numpy

    rng = numpy.random.default_rng(20261216)
    size = MiB + 12345
    pattern = rng.integers(ord("0"), ord("9") + 1, size, dtype=numpy.uint8)
    ends = numpy.cumsum(rng.integers(3, 5000, size // 3))
    ends = ends[ends < size - 2]
    pattern[ends] = numpy.frombuffer(b" \n", dtype=numpy.uint8)[rng.integers(0, 2, len(ends))]
    signs = ends[rng.random(len(ends)) < 0.1] + 1
    pattern[signs] = ord("-")
    pattern[-1] = ord("\n")
    tail = 100 * MiB
    with open(path, "wb") as out:
        written = 0
        while written + size <= 1024 * MiB - tail:
            out.write(pattern.tobytes())
            written += size
        out.write(pattern[:1024 * MiB - tail - written].tobytes())
        block = b"7" * MiB
        for _ in range(tail // MiB):
            out.write(block)
    assert path.stat().st_size == 1024 * MiB


def streamed_hash(chunks):
    digest = hashlib.sha256()
    size = 0
    for chunk in chunks:
        digest.update(chunk)
        size += len(chunk)
    return digest.hexdigest(), size


def chunks_of(file):
    return iter(lambda: file.read(MiB), b"")


def test_a_gigabyte_in_blocks_of_16_mib(scheduler, program, tmp_path, record_property, request, numpy):
    source = tmp_path / "gigabyte.txt"
    a_gigabyte(source)
    report = run_job(scheduler, kind="memory", source=str(source), target=str(tmp_path / "out"),
                     blocksize=16 * MiB)
    with subprocess.Popen([program, str(source)], stdout=subprocess.PIPE) as run:
        expected = streamed_hash(chunks_of(run.stdout))
    assert run.returncode == 0

    def parts():
        for path in parts_of(tmp_path / "out"):
            with open(path, "rb") as part:
                yield from chunks_of(part)

    assert streamed_hash(parts()) == expected
    assert report["result"]["lines"] > 100_000 and report["result"]["stopped_at"] is None
    lines = [f"{worker}: peak {after / 1024:.0f} MiB, {(after - before) / 1024:.0f} MiB above "
             f"its {before / 1024:.0f} MiB before the run"
             for worker, (before, after) in sorted(report["workers"].items())]
    record_property("worker_peak_memory", "; ".join(lines))
    # On the terminal, whether pytest captures the output or not (-s).
    plugins = request.config.pluginmanager
    with plugins.get_plugin("capturemanager").global_and_fixture_disabled():
        plugins.get_plugin("terminalreporter").write_line(
            f"\nkuti.dask, 1 GiB in 16 MiB blocks ({expected[1]} bytes of lines): workers' peak memory: "
            + "; ".join(lines))
    assert len(report["workers"]) == 2
    for before, after in report["workers"].values():
        # A task holds its block, 16 MiB, and the buffers of its output.
        assert after - before < 4 * 16 * 1024
