#!/usr/bin/env bash
# What splitting every deal into shards costs under each layout: the run on
# one job, then its N shards of the ranges layout and of the mirrors layout,
# each shard on one job, one after another, ROUNDS times in turn. Checks
# that each layout's shards merge into the run's JSON. Prints, per layout,
# the median of the N shards' summed seconds over the run's seconds (1:
# splitting costs nothing) and the slowest shard over the mean shard (1:
# the shards are balanced).
#
#   bench/mirror_shards.sh [WARPLAY [N [ROUNDS [RUN-OPTIONS]]]]
#
# WARPLAY defaults to the bench build's (common.sh), N to 100, ROUNDS to 3,
# RUN-OPTIONS to "--ranks 4 --suits 4".
set -euo pipefail
. "$(dirname "$0")/common.sh"
warplay=$(warplay_program mirror_shards.sh "${1:-}")
n=${2:-100}
rounds=${3:-3}
options=${4:---ranks 4 --suits 4}
out=$(mktemp -d "${TMPDIR:-/tmp}/mirror_shards.XXXXXX")
trap 'rm -rf "$out"' EXIT
now() { date +%s.%N; }
# shellcheck disable=SC2086 # the options are split on purpose
play() { "$warplay" --all-deals $options --quiet --jobs 1 "$@"; }
for ((r = 0; r < rounds; r++)); do
  t0=$(now)
  play --json "$out/whole.json"
  echo "$(now) - $t0" | bc -l >>"$out/whole.times"
  for layout in ranges mirrors; do
    : >"$out/$layout.shards"
    for ((i = 1; i <= n; i++)); do
      t0=$(now)
      play --shard "$i/$n" --layout "$layout" --json "$out/$layout-$i.json"
      echo "$(now) - $t0" | bc -l >>"$out/$layout.shards"
    done
    "$warplay" merge "$out/$layout"-*.json --quiet --json "$out/$layout.json"
    cmp -s "$out/whole.json" "$out/$layout.json" ||
      { echo "mirror_shards.sh: the $layout shards do not merge into the run" >&2; exit 1; }
    awk '{s += $1; if ($1 > m) m = $1} END {printf "%.6f %.6f\n", s, m / (s / NR)}' \
      "$out/$layout.shards" >>"$out/$layout.rounds"
  done
done
/usr/bin/python3 - "$out" "$n" "$options" <<'PY'
import statistics, sys
out, n, options = sys.argv[1], int(sys.argv[2]), sys.argv[3]
whole = [float(x) for x in open(f"{out}/whole.times")]
print(f"every deal ({options}) on one job, and its {n} shards one after another; "
      f"medians of {len(whole)} rounds")
print(f"  the run: {statistics.median(whole):.3f} s")
for layout in ("ranges", "mirrors"):
    rows = [tuple(map(float, line.split())) for line in open(f"{out}/{layout}.rounds")]
    cost = statistics.median(s / w for (s, _), w in zip(rows, whole))
    spread = statistics.median(m for _, m in rows)
    total = statistics.median(s for s, _ in rows)
    print(f"  {layout:8} shards: {total:.3f} s in all, {cost:.3f} of the run; "
          f"slowest shard / mean shard {spread:.2f}")
PY
