# The type information the package ships: py.typed, and a stub whose
# signatures are those of the extension module, and docstrings for each.
import ast
import inspect
from pathlib import Path

import kuti
from kuti import _kuti


def stub_functions():
    """The stub's functions: their positional parameters, and their keyword
    parameters."""
    stub = Path(kuti.__file__).with_name("_kuti.pyi")
    tree = ast.parse(stub.read_text())
    return {node.name: ([a.arg for a in node.args.posonlyargs + node.args.args],
                        [a.arg for a in node.args.kwonlyargs])
            for node in tree.body if isinstance(node, ast.FunctionDef)}


def test_the_package_is_typed():
    assert Path(kuti.__file__).with_name("py.typed").is_file()


def test_the_stub_has_the_module_s_signatures():
    functions = stub_functions()
    public = {name for name in dir(_kuti) if callable(getattr(_kuti, name)) and not name.startswith("_")}
    assert set(functions) == public
    for name, (positional, keywords) in functions.items():
        signature = inspect.signature(getattr(_kuti, name))
        kinds = {p.name: p.kind for p in signature.parameters.values()}
        assert list(kinds) == positional + keywords, name
        assert [kinds[p] for p in positional] == [inspect.Parameter.POSITIONAL_ONLY] * len(positional), name
        assert [kinds[p] for p in keywords] == [inspect.Parameter.KEYWORD_ONLY] * len(keywords), name
    assert functions["spell_stream"][1] == ["strict"]
    assert functions["after_piece"][1] == functions["spell_piece"][1] == ["last"]


def test_the_public_names_are_documented():
    assert kuti.__all__ == ["spell", "spell_many", "spell_stream", "StreamResult", "StoppedAt",
                            "NotANumberError", "survey_piece", "after_piece", "spell_piece", "PieceSurvey",
                            "PieceBoundary", "PieceReading", "__version__"]
    assert "kuti" in kuti.__doc__
    for name in ("spell", "spell_many", "spell_stream", "survey_piece", "after_piece", "spell_piece"):
        assert len(inspect.getdoc(getattr(kuti, name)).splitlines()) > 5, name
    for name in ("StreamResult", "StoppedAt", "NotANumberError", "PieceSurvey", "PieceBoundary", "PieceReading"):
        assert getattr(kuti, name).__module__ == "kuti" and inspect.getdoc(getattr(kuti, name)), name
