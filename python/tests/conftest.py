# What the tests of the warplay package share: the warplay program they
# hold the module against, and the suite's sample decks.
import os
import pathlib
import subprocess
import sys

import pytest

WARPLAY = os.environ.get("WARPLAY", "")
DECKS = pathlib.Path(__file__).resolve().parents[2] / "game" / "decks"
# Set in a build with AddressSanitizer, where memory figures mean nothing.
SANITIZED = bool(os.environ.get("WARPLAY_SANITIZED"))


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
        pytest.fail("WARPLAY names no warplay program (the tests run from CTest)")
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

