"""The build backend of kuti's Python package (PEP 517).

It is kept in the tree, named by pyproject.toml's backend-path, and requires
nothing: pip builds the package without a package index, with or without
build isolation, on any interpreter that has pip. It builds the extension
module kuti._kuti with CMake (python/CMakeLists.txt, which adds the library's
project at the root of the tree) and writes the wheel (PEP 427) and the
source distribution itself, with zipfile and tarfile. setuptools' backend
cannot make a wheel where the `wheel` package is missing, which no index can
then bring.

The package's name, version and summary are read from the project() line of
the root CMakeLists.txt, where the program and the library take them from.
The licence is MIT (LICENSE at the root of the tree): the metadata names it
with License-Expression and License-File, the wheel holds the file in
.dist-info/licenses/, and the source distribution at its root.

Settings (pip's --config-settings): build-dir=DIR, the CMake build directory;
by default build-python/<tag>-<interpreter>/ in the source tree, kept so that
the next build compiles only what changed. The environment variable
CMAKE_ARGS adds arguments to CMake's configure step, such as
-DCMAKE_COMPILE_WARNING_AS_ERROR=ON (python/ci_test.sh) or another compiler.
"""

import base64
import csv
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = ROOT / "python" / "kuti"
REQUIRES_PYTHON = ">=3.9"
# The licence, as an SPDX expression, and the files that hold its text.
LICENSE = "MIT"
LICENSE_FILES = ["LICENSE"]


def _project():
    """(name, version, summary) from the project() line of CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r'^project\(\s*(\w+)\s+VERSION\s+([0-9.]+)\s+DESCRIPTION\s+"([^"]*)"',
                      text, re.MULTILINE)
    if match is None:
        raise RuntimeError('CMakeLists.txt has no line project(NAME VERSION X.Y.Z DESCRIPTION "...")')
    return match.groups()


def _dist_info():
    name, version, _ = _project()
    return f"{name}-{version}.dist-info"


def _metadata():
    """The core metadata (METADATA in a wheel, PKG-INFO in an sdist), in
    version 2.4, the first with License-Expression and License-File. The
    licence file's path is from the root of the tree (of the sdist); a wheel
    holds the file in its .dist-info/licenses/ folder under the same path."""
    name, version, summary = _project()
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    licence_files = "".join(f"License-File: {path}\n" for path in LICENSE_FILES)
    return (f"Metadata-Version: 2.4\nName: {name}\nVersion: {version}\nSummary: {summary}\n"
            f"License-Expression: {LICENSE}\n{licence_files}"
            f"Requires-Python: {REQUIRES_PYTHON}\n"
            f"Description-Content-Type: text/markdown\n\n{readme}")


def _tag():
    """The wheel's tag: this CPython's version and ABI, on this platform."""
    if sys.implementation.name != "cpython":
        raise RuntimeError("kuti's extension module is built for CPython only")
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    abi = python + getattr(sys, "abiflags", "")
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"{python}-{abi}-{platform}"


def _wheel_file():
    return (f"Wheel-Version: 1.0\nGenerator: kuti {Path(__file__).name}\n"
            f"Root-Is-Purelib: false\nTag: {_tag()}\n")


def _build_directory(config_settings):
    chosen = (config_settings or {}).get("build-dir")
    if chosen:
        return Path(chosen).resolve()
    interpreter = hashlib.sha256(f"{sys.base_prefix}\0{sys.version}".encode()).hexdigest()[:10]
    return ROOT / "build-python" / f"{_tag()}-{interpreter}"


def _build_module(build_directory):
    """Builds the extension module with CMake; returns its path."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("building kuti's extension module needs CMake 3.25 or later "
                           "and a C++20 compiler (Debian: cmake ninja-build g++ python3-dev)")
    configure = [cmake, "-S", str(ROOT / "python"), "-B", str(build_directory),
                 "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}",
                 *shlex.split(os.environ.get("CMAKE_ARGS", ""))]
    if not (build_directory / "CMakeCache.txt").exists() and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    # pip shows what the backend prints on standard error when a build fails.
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run([cmake, "--build", str(build_directory), "--target", "_kuti"],
                   check=True, stdout=sys.stderr)
    module = build_directory / "kuti" / ("_kuti" + sysconfig.get_config_var("EXT_SUFFIX"))
    if not module.is_file():
        raise RuntimeError(f"CMake built no {module}")
    return module


def _timestamp():
    """The files' time in the archives: SOURCE_DATE_EPOCH where it is set,
    for a build that gives the same bytes every time; else now."""
    return int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def _write_wheel(path, files):
    """The wheel at `path` with `files`, (name, bytes, executable) triples,
    and its RECORD last."""
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    date_time = time.gmtime(max(_timestamp(), 315532800))[:6]  # zip's dates start in 1980
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(name, data, executable=False):
            info = zipfile.ZipInfo(name, date_time)
            info.external_attr = (0o755 if executable else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)

        for name, data, executable in files:
            add(name, data, executable)
            writer.writerow(_record_line(name, data))
        record_name = f"{_dist_info()}/RECORD"
        writer.writerow([record_name, "", ""])
        add(record_name, record.getvalue().encode())


def _package_files():
    """The package's Python files, py.typed and the stub, as in the tree."""
    return sorted(path for path in PACKAGE.iterdir()
                  if path.is_file() and path.suffix in (".py", ".pyi", ".typed"))


# The hooks of PEP 517.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    directory = Path(metadata_directory) / _dist_info()
    directory.mkdir(parents=True, exist_ok=True)
    (directory / "METADATA").write_text(_metadata(), encoding="utf-8")
    (directory / "WHEEL").write_text(_wheel_file(), encoding="utf-8")
    for path in LICENSE_FILES:
        (directory / "licenses" / path).parent.mkdir(parents=True, exist_ok=True)
        (directory / "licenses" / path).write_bytes((ROOT / path).read_bytes())
    return directory.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name, version, _ = _project()
    module = _build_module(_build_directory(config_settings))
    files = [(f"kuti/{path.name}", path.read_bytes(), False) for path in _package_files()]
    files.append((f"kuti/{module.name}", module.read_bytes(), True))
    files.append((f"{_dist_info()}/METADATA", _metadata().encode(), False))
    files.append((f"{_dist_info()}/WHEEL", _wheel_file().encode(), False))
    files += [(f"{_dist_info()}/licenses/{path}", (ROOT / path).read_bytes(), False)
              for path in LICENSE_FILES]
    wheel_name = f"{name}-{version}-{_tag()}.whl"
    _write_wheel(Path(wheel_directory) / wheel_name, files)
    return wheel_name


def _source_files():
    """The files of the tree: those git tracks in a clone, else all but the
    build directories (in an unpacked source distribution)."""
    try:
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], check=True,
                                capture_output=True).stdout
        return sorted(name for name in listed.decode().split("\0") if name)
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for directory, subdirectories, names in os.walk(ROOT):
        relative = Path(directory).relative_to(ROOT)
        subdirectories[:] = sorted(d for d in subdirectories
                                   if d not in (".git", "__pycache__")
                                   and not (relative == Path(".") and d.startswith("build")))
        files += [(relative / name).as_posix() for name in names
                  if not (relative == Path(".") and name == "PKG-INFO")]
    return sorted(files)


def build_sdist(sdist_directory, config_settings=None):
    name, version, _ = _project()
    base = f"{name}-{version}"
    mtime = _timestamp()

    def normalized(info):
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        info.mtime = mtime
        info.mode = 0o755 if info.mode & 0o100 else 0o644
        return info

    files = _source_files()
    missing = [path for path in LICENSE_FILES if path not in files]
    if missing:
        raise RuntimeError(f"the source distribution would lack {', '.join(missing)}")
    archive = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / archive, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for file in files:
            sdist.add(ROOT / file, f"{base}/{file}", recursive=False, filter=normalized)
        metadata = _metadata().encode()
        info = normalized(tarfile.TarInfo(f"{base}/PKG-INFO"))
        info.size = len(metadata)
        sdist.addfile(info, io.BytesIO(metadata))
    return archive
