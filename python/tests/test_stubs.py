# The type stubs and the docstrings against the module itself: every public
# name is in the stubs and every stub is of a public name, each function's
# parameters (names, defaults, which are keyword-only) are those the module
# takes, and each function's help names its parameters.
import ast
import pathlib
import pydoc
import re

import pytest

import warplay
from warplay import _warplay

STUB = ast.parse(pathlib.Path(_warplay.__file__).with_name("_warplay.pyi").read_text())


def stub_names():
    names = set()
    for node in STUB.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(t.id for t in node.targets)
    return {n for n in names if not n.startswith("_") or n == "__version__"}


def public_names(namespace):
    return {n for n in dir(namespace) if not n.startswith("_")}


def stub_functions():
    return {n.name: n for n in STUB.body if isinstance(n, ast.FunctionDef)}


def stub_parameters(node):
    """(name, default or None, keyword-only) of a stub's parameters."""
    a = node.args
    positional = a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + [ast.literal_eval(d) for d in a.defaults]
    params = [(p.arg, d, False) for p, d in zip(positional, defaults)]
    kw_defaults = [None if d is None else ast.literal_eval(d) for d in a.kw_defaults]
    params += [(p.arg, d, True) for p, d in zip(a.kwonlyargs, kw_defaults)]
    return [p for p in params if p[0] != "self"]


def module_parameters(function):
    """The same from the signature line that pybind11 writes atop the doc."""
    line = function.__doc__.splitlines()[0]
    inside = re.fullmatch(rf"{function.__name__}\((.*)\) -> .*", line).group(1)
    parts, depth, start = [], 0, 0
    for i, c in enumerate(inside):
        depth += {"[": 1, "]": -1}.get(c, 0)
        if c == "," and depth == 0:
            parts.append(inside[start:i].strip())
            start = i + 1
    if inside:
        parts.append(inside[start:].strip())
    params, keyword_only = [], False
    for part in parts:
        if part == "*":
            keyword_only = True
            continue
        name, _, default = part.partition(" = ")
        name = name.split(":")[0]
        params.append((name, ast.literal_eval(default) if default else None, keyword_only))
    return params


def test_stubs_name_every_public_name_and_no_other():
    assert stub_names() == public_names(_warplay) | {"__version__"}
    assert set(warplay.__all__) == public_names(_warplay)


@pytest.mark.parametrize("name", sorted(stub_functions()))
def test_stub_parameters_are_the_modules(name):
    assert stub_parameters(stub_functions()[name]) == module_parameters(getattr(warplay, name))


@pytest.mark.parametrize("name", ["Rules", "Game", "Result", "Comparison"])
def test_stub_classes_have_the_modules_members(name):
    node = next(n for n in STUB.body if isinstance(n, ast.ClassDef) and n.name == name)
    members = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    runtime = public_names(getattr(warplay, name))
    assert members - {"__init__", "__eq__", "__hash__"} == runtime


@pytest.mark.parametrize(
    "name", sorted(n for n in stub_functions() if module_parameters(getattr(warplay, n)))
)
def test_help_names_every_parameter(name):
    function = getattr(warplay, name)
    doc = "\n".join(function.__doc__.splitlines()[1:])
    for parameter, _, _ in module_parameters(function):
        assert re.search(rf"\b{parameter}\b", doc), parameter


def test_help_of_the_package_gives_the_outcome_codes_and_the_calls():
    text = pydoc.render_doc(warplay, renderer=pydoc.plaintext)
    assert str(warplay.OUTCOMES) in text
    assert "games(n: int, seed: int = 1, first: int = 1, *," in text
    assert "Plays n shuffled games" in pydoc.render_doc(warplay.games, renderer=pydoc.plaintext)
