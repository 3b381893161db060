#!/usr/bin/env bash
# The Debian packages of a build (cmake/SuitePackaging.cmake): CPack makes
# them, lintian finds no error in them, and apt installs them into a new
# minimal root of Debian bookworm (mmdebstrap), where the programs, the
# census driver, the manual, the completion, the Python module and the
# development files are used as a user would, and give the build's own
# output.
#
#   deb_test.sh BUILD_DIR WARPLAY
#
# Skipped (exit 77) where no root can be made:
# not root, no mmdebstrap, or no way to Debian's mirror.
set -euo pipefail
build=$1 warplay=$2
mirror=http://deb.debian.org/debian
suite=bookworm

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "making a Debian root with mmdebstrap needs root"
command -v mmdebstrap >/dev/null || skip "no mmdebstrap (scripts/setup package installs it)"
for tool in lintian dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "no $tool: scripts/setup package installs it"; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
timeout 20 /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" \
  "$scratch/InRelease" >/dev/null 2>&1 || skip "Debian's mirror $mirror cannot be reached"
SECONDS=0

echo "-- cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.txt" 2>&1 ||
  { cat "$scratch/cpack.txt"; exit 1; }
mkdir "$scratch/debs"
mv "$scratch"/cpack/*.deb "$scratch/debs/"
ls "$scratch/debs"
for package in cardsuite cardsuite-dev python3-warplay; do
  [ -e "$(echo "$scratch/debs/${package}_"*.deb)" ] || { echo "no package $package"; exit 1; }
done
# dpkg-shlibdeps found what the ELF files need; the module's interpreter
# and NumPy are named by hand.
for package in cardsuite python3-warplay; do
  depends=$(dpkg-deb -f "$scratch/debs/${package}_"*.deb Depends)
  [[ $depends == *"libc6 (>= "* && $depends == *libstdc++6* ]] ||
    { echo "$package: no dependencies from dpkg-shlibdeps: $depends"; exit 1; }
done
[[ $(dpkg-deb -f "$scratch/debs/python3-warplay_"*.deb Depends) == *python3-numpy* ]] ||
  { echo "python3-warplay does not depend on python3-numpy"; exit 1; }

# lintian reads the packages while the root is made.
lintian --fail-on error "$scratch"/debs/*.deb >"$scratch/lintian.txt" 2>&1 &
lintian=$!

# What the installed programs must print: this build's own output.
"$warplay" --version >"$scratch/debs/version.txt"
"$warplay" --games 300 --seed 5 >"$scratch/debs/games.txt"
"$warplay" --all-deals --ranks 3 --suits 2 >"$scratch/debs/deals.txt"
cat >"$scratch/debs/check.sh" <<'EOF'
# Run inside the new root, after apt installed the packages.
set -euo pipefail
cd /tmp/debs
fail() { echo "FAIL: $*" >&2; exit 1; }
echo "-- in the root: warplay"
[ "$(command -v warplay)" = /usr/bin/warplay ] || fail "warplay is not /usr/bin/warplay"
cmp version.txt <(warplay --version) || fail "warplay --version: $(warplay --version)"
cmp games.txt <(warplay --games 300 --seed 5) || fail "warplay --games 300 --seed 5 differs"
echo "-- in the root: warplay-census"
warplay-census --ranks 3 --suits 2 --shards 3 --out /tmp/census/c --parallel 2 >census.txt
cmp deals.txt census.txt || fail "the census's merge is not the run of every deal"
[ -s /tmp/census/c.json ] || fail "the census wrote no /tmp/census/c.json"
echo "-- in the root: man -w, completion, the Slurm scripts"
[ "$(man -w warplay)" = /usr/share/man/man1/warplay.1.gz ] || fail "man -w warplay: $(man -w warplay)"
man warplay 2>/dev/null | grep -q 'JSON FORMAT' || fail "man warplay renders no JSON FORMAT"
got=$(bash -c 'source /usr/share/bash-completion/completions/warplay
  COMP_WORDS=(warplay --ga) COMP_CWORD=1; _warplay; echo "${COMPREPLY[*]}"')
[ "$got" = --games ] || fail "completing 'warplay --ga' gave '$got'"
/usr/share/cardsuite/slurm/submit --help >/dev/null 2>&1 || fail "slurm submit --help"
echo "-- in the root: the Python module"
cd /
python3 -c 'import sys, warplay; sys.stdout.write(warplay.games(300, seed=5).summary())' >/tmp/py.txt
cmp /tmp/debs/games.txt /tmp/py.txt || fail "warplay.games(300, seed=5) differs from warplay"
where=$(python3 -c 'import warplay; print(warplay.__file__)')
[ "$where" = /usr/lib/python3/dist-packages/warplay/__init__.py ] || fail "warplay is at $where"
[ "warplay $(python3 -c 'import warplay; print(warplay.__version__)')" = "$(cat /tmp/debs/version.txt)" ] ||
  fail "the module's version is not the program's"
echo "-- in the root: the development files"
for f in /usr/include/cardsuite/battlesim.h /usr/lib/cmake/cardsuite/cardsuiteConfig.cmake \
  /usr/lib/libbattlesim.a /usr/lib/cardsuite/battlesim.o; do
  [ -e "$f" ] || fail "cardsuite-dev has no $f"
done
grep -qx 'prefix=/usr' /usr/lib/pkgconfig/cardsuite-battlesim.pc || fail "the pkg-config file's prefix is not /usr"
echo "in the root: everything runs"
EOF

echo "-- mmdebstrap --variant=apt $suite, then apt-get install the packages"
# shellcheck disable=SC2016
mmdebstrap --variant=apt --quiet \
  --customize-hook="copy-in $scratch/debs /tmp" \
  --customize-hook='chroot "$1" sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/debs/*.deb man-db"' \
  --customize-hook='chroot "$1" bash /tmp/debs/check.sh' \
  "$suite" "$scratch/root" "$mirror" >"$scratch/mmdebstrap.txt" 2>&1 ||
  { tail -n 60 "$scratch/mmdebstrap.txt"; wait "$lintian" || true; exit 1; }
grep -E '^(-- in the root|in the root)' "$scratch/mmdebstrap.txt"

echo "-- lintian"
# Exit status 0: no error (warnings are listed); 1: errors; 2: lintian failed.
status=0
wait "$lintian" || status=$?
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
if [ "$status" -ne 0 ] || grep -q '^E: ' "$scratch/lintian.txt"; then
  echo "lintian reports errors or failed (exit status $status)"; exit 1
fi
echo "the packages install with apt into a new Debian root and work there (in $SECONDS s)"
