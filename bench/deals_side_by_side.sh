#!/usr/bin/env bash
# Times two warplay programs side by side on every deal of a small deck:
# ROUNDS rounds, each running A then B (the order swapped every other
# round), first on one job, then on J jobs with J times the deals, so that
# perfect scaling gives the same time. Checks that both print the same JSON
# result, and prints for each program the median seconds, deals a second
# and the efficiency (one job's time over J jobs' time: 1 is linear), and
# the median ratio B/A round by round.
#
#   bench/deals_side_by_side.sh A_WARPLAY B_WARPLAY [ROUNDS [JOBS [DEALS [DECK [FIRST]]]]]
#
# ROUNDS defaults to 5, JOBS to nproc, DEALS (played by one job) to
# 4,000,000, DECK to "--ranks 4 --suits 4" (63,063,000 deals; FIRST + JOBS x
# DEALS - 1 must not exceed them), FIRST (the first deal) to 1.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
a=$1 b=$2 rounds=${3:-5} jobs=${4:-$(nproc)} deals=${5:-4000000} deck=${6:---ranks 4 --suits 4}
first=${7:-1}
for bin in "$a" "$b"; do
  [ -x "$bin" ] || { echo "deals_side_by_side.sh: no program $bin" >&2; exit 2; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/deals_side_by_side.XXXXXX")
trap 'rm -rf "$out"' EXIT
now() { date +%s.%N; }
# shellcheck disable=SC2086 # the deck is options, split on purpose
time_run() {  # program jobs deals json
  local t0 t1
  t0=$(now)
  "$1" --all-deals $deck --first "$first" --jobs "$2" --deals "$3" --json "$4" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
for ((i = 0; i < rounds; i++)); do
  order=(a b)
  if ((i % 2 == 1)); then order=(b a); fi
  for which in "${order[@]}"; do
    bin=$a
    if [ "$which" = b ]; then bin=$b; fi
    time_run "$bin" 1 "$deals" "$out/$which.1.json" >>"$out/$which.one"
    time_run "$bin" "$jobs" $((jobs * deals)) "$out/$which.j.json" >>"$out/$which.many"
  done
done
for f in 1 j; do
  cmp -s "$out/a.$f.json" "$out/b.$f.json" || { echo "deals_side_by_side.sh: the JSON results differ" >&2; exit 1; }
done
python3 - "$out" "$jobs" "$deals" <<'PY'
import statistics, sys
out, jobs, deals = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def read(name):
    with open(f"{out}/{name}") as f:
        return [float(x) for x in f]
print(f"every deal, {deals} deals on 1 job, {jobs * deals} on {jobs} jobs; medians of {len(read('a.one'))} rounds")
print(f"  {'':3} {'1 job s':>9} {'deals/s':>12} {f'{jobs} jobs s':>10} {'deals/s':>12} {'efficiency':>10}")
for w in "ab":
    one, many = statistics.median(read(f"{w}.one")), statistics.median(read(f"{w}.many"))
    print(f"  {w.upper():3} {one:9.3f} {deals / one:12.4g} {many:10.3f} {jobs * deals / many:12.4g} "
          f"{one / many:10.3f}")
for kind in ("one", "many"):
    r = sorted(y / x for x, y in zip(read(f"a.{kind}"), read(f"b.{kind}")))
    print(f"  B/A {'1 job' if kind == 'one' else f'{jobs} jobs'}: min {r[0]:.3f} median "
          f"{statistics.median(r):.3f} max {r[-1]:.3f}")
PY
