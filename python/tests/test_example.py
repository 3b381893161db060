# The example of docs/ runs, and draws its two plots.
import os
import subprocess
import sys

import pytest

EXAMPLE = os.environ.get("WARPLAY_EXAMPLE", "")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def test_the_example_draws_its_plots(tmp_path):
    if not EXAMPLE:
        pytest.fail("WARPLAY_EXAMPLE names no example (the tests run from CTest)")
    done = subprocess.run(
        [sys.executable, EXAMPLE, str(tmp_path)], capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("1000000 games from seed 1\n")
    for name in ("battles.png", "share.png"):
        image = (tmp_path / name).read_bytes()
        assert image.startswith(PNG_SIGNATURE) and len(image) > 10_000, name
