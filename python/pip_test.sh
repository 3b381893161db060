#!/usr/bin/env bash
# The package warplay as pip builds and installs it from a clone of the
# source tree, into a venv of Debian's /usr/bin/python3 made as the README
# says, with no network (--no-index): its metadata, the module imported
# outside the tree and from the tree's root (where the C++ folder warplay/
# must not shadow it), the package's tests run from the root with no
# variables set, and a wheel built by python3 -m build.
#
#   pip_test.sh SOURCE_DIR WORK_DIR WARPLAY
#
# The clone is WORK_DIR/src, copied afresh each time with the sources'
# times, so that setuptools' build folder inside it (with the CMake build of
# the module) is reused: only a first run compiles everything.
set -euo pipefail
src=$1 work=$2 warplay=$3
bin=$(cd "$(dirname "$warplay")" && pwd)
unset PYTHONPATH WARPLAY WARPLAY_EXAMPLE WARPLAY_SANITIZED
export PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1 MPLBACKEND=Agg
export CMAKE_BUILD_PARALLEL_LEVEL=4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

clone=$work/src
mkdir -p "$clone"
find "$clone" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
tar -C "$src" --exclude=./build --exclude=./.git --exclude=./dist -cf - . | tar -C "$clone" -xf -

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
python=$scratch/venv/bin/python
# Debian's python3 and warplay first, ahead of any other on PATH.
export PATH="$scratch/venv/bin:$bin:/usr/bin:/bin"
version=$("$warplay" --version)
version=${version#warplay }

cd "$clone"
installed=$("$python" -c 'import warplay; print(getattr(warplay, "__file__", None) or "")')
if [ -z "$installed" ]; then
  echo "-- with nothing installed, the tests say so"
  if "$python" -m pytest -q -p no:cacheprovider python/tests >"$scratch/none.txt" 2>&1; then
    echo "the tests passed with no package installed"; exit 1
  fi
  grep -q "the package warplay is not installed for $python" "$scratch/none.txt" ||
    { cat "$scratch/none.txt"; exit 1; }
else
  echo "-- the system has a package warplay ($installed): no run with nothing installed"
fi

echo "-- pip install --no-build-isolation --no-index ."
"$python" -m pip install -q --no-build-isolation --no-index . >"$scratch/pip.txt" 2>&1 ||
  { tail -n 40 "$scratch/pip.txt"; exit 1; }
"$python" -m pip show warplay >"$scratch/show.txt"
for line in "Name: warplay" "Version: $version" "License: MIT"; do
  grep -qx "$line" "$scratch/show.txt" || { echo "pip show lacks '$line':"; cat "$scratch/show.txt"; exit 1; }
done

echo "-- imported outside the tree and from its root"
# imports DIR: from DIR, the module is the venv's, of the program's version,
# and plays as the program does.
imports() {
  (cd "$1" && "$python" - "$scratch/venv" "$version" "$warplay" <<'EOF'
import importlib.metadata, pathlib, subprocess, sys
import warplay
venv, version, program = sys.argv[1:]
where = pathlib.Path(warplay.__file__).resolve()
assert where.is_relative_to(pathlib.Path(venv).resolve()), where
assert warplay.__version__ == importlib.metadata.version("warplay") == version, (
    warplay.__version__, importlib.metadata.version("warplay"), version)
cli = subprocess.run([program, "--games", "200", "--seed", "4"], capture_output=True, text=True, check=True)
assert warplay.games(200, seed=4).summary() == cli.stdout, (warplay.games(200, seed=4).summary(), cli.stdout)
EOF
  )
}
imports "$scratch"
imports "$clone"

echo "-- the package's tests from the root, no variables set"
"$python" -m pytest -q -p no:cacheprovider python/tests >"$scratch/tests.txt" 2>&1 ||
  { tail -n 40 "$scratch/tests.txt"; exit 1; }
summary=$(grep -E '^[0-9]+ passed' "$scratch/tests.txt" | tail -n 1)
[[ $summary == *" passed"* && $summary != *skipped* ]] || { tail -n 40 "$scratch/tests.txt"; exit 1; }
echo "   $summary"
# Without a warplay program, what needs one is skipped and the rest passes.
PATH="$scratch/venv/bin:/usr/bin:/bin" "$python" -m pytest -q -p no:cacheprovider -rs \
  python/tests/test_refusals.py >"$scratch/alone.txt" 2>&1 || { tail -n 40 "$scratch/alone.txt"; exit 1; }
grep -q "SKIPPED.*no warplay program: set WARPLAY or put warplay on PATH" "$scratch/alone.txt" ||
  { tail -n 20 "$scratch/alone.txt"; exit 1; }
echo "   without warplay: $(tail -n 1 "$scratch/alone.txt")"

echo "-- python3 -m build --wheel --no-isolation"
"$python" -m build --wheel --no-isolation --outdir "$scratch/dist" . >"$scratch/build.txt" 2>&1 ||
  { tail -n 40 "$scratch/build.txt"; exit 1; }
wheel=$(find "$scratch/dist" -name "warplay-$version-*.whl")
[ -n "$wheel" ] || { echo "no wheel of version $version in $scratch/dist"; ls "$scratch/dist"; exit 1; }
"$python" - "$wheel" "$version" <<'EOF'
import sys, zipfile
wheel, version = sys.argv[1:]
names = zipfile.ZipFile(wheel).namelist()
assert any(n.startswith("warplay/_warplay.") and n.endswith(".so") for n in names), names
assert "warplay/_warplay.pyi" in names and "warplay/py.typed" in names, names
metadata = zipfile.ZipFile(wheel).read(f"warplay-{version}.dist-info/METADATA").decode()
for line in (f"Version: {version}", "License: MIT"):
    assert line in metadata.splitlines(), line
EOF
echo "pip install, import and wheel of warplay $version work"
