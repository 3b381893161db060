#!/usr/bin/env bash
# Times two warbench programs side by side: ROUNDS rounds, each running A
# then B (the order swapped every other round), so that both see the same
# machine, and prints for each benchmark both medians and the median of the
# round-by-round ratios B/A (below 1: B is faster). For comparing one build
# of the engine against another on a shared, noisy machine.
#
#   bench/side_by_side.sh A_WARBENCH B_WARBENCH [ROUNDS [FILTER [CPU]]]
#
# ROUNDS defaults to 15, FILTER (a --benchmark_filter) to engine/fastwar/;
# with CPU, both run pinned to that processor (taskset).
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
a=$1 b=$2 rounds=${3:-15} filter=${4:-engine/fastwar/} cpu=${5:-}
for bin in "$a" "$b"; do
  [ -x "$bin" ] || { echo "side_by_side.sh: no program $bin" >&2; exit 2; }
done
pin=()
if [ -n "$cpu" ]; then pin=(taskset -c "$cpu"); fi
out=$(mktemp -d "${TMPDIR:-/tmp}/side_by_side.XXXXXX")
trap 'rm -rf "$out"' EXIT
for ((i = 0; i < rounds; i++)); do
  order=(a b)
  if ((i % 2 == 1)); then order=(b a); fi
  for which in "${order[@]}"; do
    bin=$a
    if [ "$which" = b ]; then bin=$b; fi
    "${pin[@]}" "$bin" --benchmark_filter="$filter" --benchmark_format=json \
      >"$out/$which.$i.json" 2>/dev/null
  done
done
python3 - "$out" "$rounds" <<'PY'
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
def times(path):
    with open(path) as f:
        return {r["name"]: r["cpu_time"] for r in json.load(f)["benchmarks"]}
a = [times(f"{out}/a.{i}.json") for i in range(rounds)]
b = [times(f"{out}/b.{i}.json") for i in range(rounds)]
print(f"{rounds} rounds, CPU time a run, medians; ratio B/A round by round (min, median, max)")
print(f"  {'benchmark':44} {'A':>10} {'B':>10}   {'B/A':>22}")
for name in a[0]:
    ta = [r[name] for r in a]
    tb = [r[name] for r in b]
    ratios = sorted(y / x for x, y in zip(ta, tb))
    print(f"  {name:44} {statistics.median(ta):10.4g} {statistics.median(tb):10.4g}   "
          f"{ratios[0]:.3f} {statistics.median(ratios):.3f} {ratios[-1]:.3f}")
PY
