#!/usr/bin/env bash
# headers_test.sh BUILD_DIR CXX
# Installs the build into a scratch prefix and compiles each header that the
# War laboratory installs (include/cardsuite/warlab/...) alone: one C++20
# unit that includes it twice and nothing else, with the include folders that
# a consumer of cardsuite::warlab gets. A public header that needs a header
# that is not installed, or that leans on one its includer happened to
# include first, fails here. Prints each failing header with the compiler's
# first errors; exits 1 if any fails, or if the install holds no header.
set -euo pipefail
build=$1 cxx=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
inc=$prefix/include/cardsuite
if [ ! -f "$inc/warlab/runs/run.h" ]; then
  echo "the install holds no War laboratory headers (no $inc/warlab/runs/run.h)"
  exit 1
fi
mapfile -t headers < <(cd "$inc/warlab" && find . -name '*.h' | sed 's|^\./||' | sort)

# check HEADER: compiles the unit of HEADER; on failure leaves the
# compiler's output in $scratch/failed/HEADER.
mkdir -p "$scratch/failed"
check() {
  local h=$1 out=$scratch/failed/${1//\//__}
  if printf '#include "%s"\n#include "%s"\n' "$h" "$h" |
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
      -I"$inc/warlab" -I"$inc" -x c++ - >"$out" 2>&1; then
    rm -f "$out"
  fi
}
# Four at a time: the machine is shared.
running=0
for h in "${headers[@]}"; do
  check "$h" &
  running=$((running + 1))
  if [ $running -ge 4 ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
for h in "${headers[@]}"; do
  out=$scratch/failed/${h//\//__}
  if [ -e "$out" ]; then
    echo "include/cardsuite/warlab/$h does not compile alone:"
    head -n 5 "$out" | sed 's/^/  /'
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "each of the ${#headers[@]} installed headers of include/cardsuite/warlab compiles alone"
