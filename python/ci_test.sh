#!/usr/bin/env bash
# Builds kuti's Python package from this tree with pip into new venvs and tests
# it there; .ci/run calls it after the CMake workflows, as the tests of
# `python -m kuti` compare it with build/kuti of the default preset.
#
# - The first python3 on the PATH, which need not be Debian's nor have pytest:
#   the source distribution, made by the backend, and `pip wheel` of it (with
#   build isolation, so from the unpacked archive alone, with no index), the
#   licence and its metadata looked for in that wheel;
#   `pip install --no-build-isolation .` into a venv, and a smoke test there.
# - Debian's /usr/bin/python3, or $KUTI_TEST_PYTHON: `pip install .` into a
#   venv that sees the system's packages (python3-pytest, python3-numpy), and
#   every test in python/tests/, this script's last output; a test that
#   skips fails the run (KUTI_NO_SKIPS), as this machine has all they need.
#
# The venvs and the wheel go into a temporary directory, removed at the end;
# the builds are kept in build-python/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1 PYTHONDONTWRITEBYTECODE=1
# Warnings are fatal here, as in the CMake workflows.
export CMAKE_ARGS=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON

default_python=$(command -v python3)
echo "== smoke test with $default_python ($("$default_python" --version))"
"$default_python" -m venv "$work/default"
mkdir "$work/sdist"
(cd "$root/python" && "$default_python" -c 'import build_backend, sys; build_backend.build_sdist(sys.argv[1])' "$work/sdist")
"$work/default/bin/python" -m pip wheel -q -w "$work/wheels" "$work"/sdist/kuti-*.tar.gz
ls "$work/sdist" "$work/wheels"
"$work/default/bin/python" - "$root/LICENSE" "$work"/wheels/kuti-*.whl <<'PYTHON'
import email, sys, zipfile
licence, wheel = sys.argv[1:]
with zipfile.ZipFile(wheel) as archive:
    [info] = {name.partition("/")[0] for name in archive.namelist() if name.endswith(".dist-info/METADATA")}
    metadata = email.message_from_bytes(archive.read(f"{info}/METADATA"))
    assert archive.read(f"{info}/licenses/LICENSE") == open(licence, "rb").read()
assert (metadata["Metadata-Version"], metadata["License-Expression"], metadata.get_all("License-File")) == (
    "2.4", "MIT", ["LICENSE"]), metadata
print(f"{wheel.rpartition('/')[2]}: built from the source distribution, licence {metadata['License-Expression']}")
PYTHON
"$work/default/bin/python" -m pip install -q --no-build-isolation "$root"
(cd "$work" && "$work/default/bin/python" - <<'PYTHON'
import array, io, subprocess, sys
import kuti
assert kuti.spell(61734902) == "6 kuti 17 lakh 34 hajar 9 shata 2"
assert kuti.spell_many(array.array("q", [100100, 0])) == ["1 lakh 1 shata", ""]
sink = io.BytesIO()
assert kuti.spell_stream(io.BytesIO(b"38215"), sink) == 1 and sink.getvalue() == b"  1. 38 hajar 2 shata 15\n"
done = subprocess.run([sys.executable, "-m", "kuti"], input=b"1000000000000", capture_output=True, check=True)
assert done.stdout == b"  1. 1 lakh kuti\n", done
print(f"kuti {kuti.__version__} from {kuti.__file__}: spells")
PYTHON
)

tested_python=${KUTI_TEST_PYTHON:-/usr/bin/python3}
echo "== pytest with $tested_python ($("$tested_python" --version))"
"$tested_python" -m venv --system-site-packages "$work/tested"
"$work/tested/bin/python" -m pip install -q "$root"
cd "$work"
KUTI_NO_SKIPS=1 KUTI_PROGRAM="$root/build/kuti" "$work/tested/bin/python" -m pytest -rs -p no:cacheprovider "$root/python/tests"
