# The example of docs/ runs and draws its two plots, and so does the
# README's.
import os
import pathlib
import re
import subprocess
import sys

EXAMPLE = os.environ.get("WARPLAY_EXAMPLE") or str(
    pathlib.Path(__file__).resolve().parents[2] / "docs" / "python-example.py"
)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def test_the_example_draws_its_plots(tmp_path):
    done = subprocess.run(
        [sys.executable, EXAMPLE, str(tmp_path)], capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("1000000 games from seed 1\n")
    for name in ("battles.png", "share.png"):
        image = (tmp_path / name).read_bytes()
        assert image.startswith(PNG_SIGNATURE) and len(image) > 10_000, name


def test_the_readmes_example_draws_its_histogram(tmp_path):
    readme = pathlib.Path(__file__).resolve().parents[2] / "README.md"
    section = readme.read_text().split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 1 and len(blocks[0].splitlines()) == 5
    done = subprocess.run(
        [sys.executable, "-c", blocks[0]], cwd=tmp_path, capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "battles.png").read_bytes().startswith(PNG_SIGNATURE)
