# What the tests of the warplay package share: the package under test, the
# warplay program they hold it against, and the suite's sample decks.
#
# The package is the one the interpreter imports: installed (pip, make
# install, the Debian package) or from a build tree through PYTHONPATH, as
# CTest runs them. The program is $WARPLAY, or else the warplay on PATH
# when it is of the package's version; without one, the tests that need it
# are skipped. So from the repository root, after an install,
#   /usr/bin/python3 -m pytest python/tests
# runs with no variables set.
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DECKS = ROOT / "game" / "decks"
# Set in a build with AddressSanitizer, where memory figures mean nothing.
SANITIZED = bool(os.environ.get("WARPLAY_SANITIZED"))

import warplay  # noqa: E402

# With no package installed, the source tree's folder warplay/ (the C++
# program's sources, with no __init__.py) is what `import warplay` finds
# from the repository root: a namespace package with nothing in it.
if getattr(warplay, "__file__", None) is None:
    raise ImportError(
        f"the package warplay is not installed for {sys.executable}: 'import warplay' found "
        f"only the folder {', '.join(warplay.__path__)}, the warplay program's C++ sources. "
        "Install the package (python3 -m pip install --no-build-isolation . in a venv, or "
        "make install), or point PYTHONPATH at a build's python/site folder."
    )


def find_program():
    """The warplay program to compare with, and why there is none."""
    named = os.environ.get("WARPLAY")
    if named:
        return named, ""
    found = shutil.which("warplay")
    if found is None:
        return "", "no warplay program: set WARPLAY or put warplay on PATH"
    version = subprocess.run([found, "--version"], capture_output=True, text=True).stdout.split()
    if version[-1:] != [warplay.__version__]:
        return "", f"{found} is not of the package's version {warplay.__version__}: {version}"
    return found, ""


WARPLAY, NO_WARPLAY = find_program()


def program_env():
    """The environment for warplay: it carries its own sanitizer runtime
    where it has one, so the interpreter's preloaded one is left out."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    return env


def run_cli(*args, status=0, stdin=None):
    """Runs warplay with args; checks its exit status and returns the
    completed process (stdout and stderr as bytes)."""
    if not WARPLAY:
        pytest.skip(NO_WARPLAY)
    done = subprocess.run(
        [WARPLAY, *map(str, args)], capture_output=True, env=program_env(), input=stdin
    )
    assert done.returncode == status, (args, done.returncode, done.stderr.decode())
    return done


def refusal_of(*args):
    """warplay's message for args that it refuses, without its name and
    without the hint that follows a usage error."""
    done = run_cli(*args, status=2)
    line = done.stderr.decode().splitlines()[0]
    assert line.startswith("warplay: "), line
    return line[len("warplay: "):]


def start_python(code, *args):
    """Starts this interpreter on code with args (with the module on its
    path, as the environment has it), its standard output and error piped
    as text."""
    return subprocess.Popen(
        [sys.executable, "-c", code, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )


@pytest.fixture
def cli():
    return run_cli


@pytest.fixture
def refusal():
    return refusal_of


@pytest.fixture
def small_deck(tmp_path):
    """A deck file of six cards of three faces, for runs of every deal."""
    path = tmp_path / "small.deck"
    path.write_text("2C 3D 4H\n2S 3H 4C\n")
    return path

