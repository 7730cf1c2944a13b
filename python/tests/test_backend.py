# The build backend in the tree: the metadata it gives pip is that of the
# installed package, the licence is in it and beside it, and its source
# distribution holds what a build needs. That the source distribution builds
# a wheel offline is seen by python/ci_test.sh, which installs from one.
import importlib.metadata
import importlib.util
import tarfile

from conftest import ROOT

# Loaded from its file: python/ on sys.path would put the package's sources
# in place of the installed package.
_spec = importlib.util.spec_from_file_location("build_backend", ROOT / "python" / "build_backend.py")
build_backend = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(build_backend)


def test_the_metadata_is_the_installed_package_s(tmp_path):
    name = build_backend.prepare_metadata_for_build_wheel(str(tmp_path))
    installed = importlib.metadata.distribution("kuti")
    for file in ("METADATA", "WHEEL"):
        # The headers: the description after them is the README of the time.
        headers = (tmp_path / name / file).read_text().partition("\n\n")[0]
        assert headers == installed.read_text(file).partition("\n\n")[0], file
    assert (tmp_path / name / "licenses" / "LICENSE").read_text() == installed.read_text("licenses/LICENSE")
    assert installed.metadata["Name"] == "kuti"
    assert build_backend.get_requires_for_build_wheel() == []


def test_the_installed_package_carries_its_licence():
    installed = importlib.metadata.distribution("kuti")
    assert installed.metadata["Metadata-Version"] == "2.4"
    assert installed.metadata["License-Expression"] == "MIT"
    assert installed.metadata.get_all("License-File") == ["LICENSE"]
    # The file itself, in .dist-info/licenses/ under its path in the tree.
    licence = (ROOT / "LICENSE").read_text()
    assert licence.startswith("MIT License\n")
    assert installed.read_text("licenses/LICENSE") == licence


def test_the_source_distribution(tmp_path):
    archive = build_backend.build_sdist(str(tmp_path))
    version = importlib.metadata.version("kuti")
    assert archive == f"kuti-{version}.tar.gz"
    with tarfile.open(tmp_path / archive) as sdist:
        names = set(sdist.getnames())
        metadata = sdist.extractfile(f"kuti-{version}/PKG-INFO").read().decode()
    for needed in ("pyproject.toml", "CMakeLists.txt", "python/build_backend.py", "python/CMakeLists.txt",
                   "python/ext/module.cpp", "python/kuti/__init__.py", "include/kuti/kuti.hpp",
                   "src/program/program.cpp", "LICENSE"):
        assert f"kuti-{version}/{needed}" in names, needed
    assert not any(name.startswith(f"kuti-{version}/build") for name in names)
    assert f"Version: {version}\n" in metadata
    assert "\nLicense-Expression: MIT\nLicense-File: LICENSE\n" in metadata
