"""The build of the Python package warplay (see pyproject.toml).

The package's Python files are python/warplay/; its compiled core,
_warplay, is built by CMake from this tree: a configuration of the folder
python and the folders it needs only (SUITE_FOLDERS=python), without tests,
in setuptools' build folder, so that a second build reuses the first. The
version is the CMake project's, so that the package's metadata, warplay
--version and warplay.__version__ agree.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def suite_version():
    """The version of the project(cardsuite VERSION x.y.z) line."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(cardsuite VERSION ([0-9]+(?:\.[0-9]+)*)\b", text, re.M)
    if not found:
        sys.exit("setup.py: CMakeLists.txt has no line project(cardsuite VERSION x.y.z)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds the extension _warplay with CMake and puts it where setuptools
    expects it."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("setup.py: cmake is not on PATH (Debian: scripts/setup build python)")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            [
                cmake,
                "-S",
                str(ROOT),
                "-B",
                str(build),
                "-DSUITE_FOLDERS=python",
                "-DSUITE_TESTS=OFF",
                "-DCMAKE_BUILD_TYPE=Release",
                f"-DPython3_EXECUTABLE={sys.executable}",
            ],
            check=True,
        )
        # CMAKE_BUILD_PARALLEL_LEVEL, where it is set, gives the number of
        # jobs; otherwise one a CPU.
        jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else [f"--parallel={os.cpu_count() or 1}"]
        subprocess.run([cmake, "--build", str(build), "--target", "_warplay", *jobs], check=True)
        name = self.get_ext_filename("_warplay")
        built = build / "python" / "site" / "warplay" / name
        if not built.is_file():
            sys.exit(f"setup.py: CMake built no {built} (is it for {sys.executable}?)")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# setuptools' own build folder, made here for the egg-info folder below.
os.makedirs("build", exist_ok=True)

setup(
    version=suite_version(),
    packages=["warplay"],
    package_dir={"warplay": "python/warplay"},
    package_data={"warplay": ["_warplay.pyi", "py.typed"]},
    ext_modules=[Extension("warplay._warplay", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # The egg-info folder goes into the build folder: beside the source
    # folder warplay/ it would be metadata of a package that is not there.
    options={"egg_info": {"egg_base": "build"}},
)
