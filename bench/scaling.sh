#!/usr/bin/env bash
# Times `warplay --games N --jobs J` for J = 1, 2, 4, ... up to the cores
# (nproc, which is always included), checks that every J prints the same
# summary as J = 1, and prints the median times, the speed-up over one job
# and the efficiency (speed-up / J; the target is at least 0.8 up to the cores).
#
# usage: bench/scaling.sh [WARPLAY [GAMES [RUNS [SEED]]]]
#   WARPLAY  the program; default that of build/bench, build/release or build/dev
#   GAMES    games per run, default 100000
#   RUNS     runs per J, default 5 (the median is reported)
#   SEED     default 1
# Exit status: 0 when all summaries agree, 1 when they differ or a run fails,
# 2 for bad usage. Falling short of the efficiency target is reported, not
# treated as a failure, as it depends on what else the machine is doing.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bin=$(warplay_program scaling.sh "${1:-}")
games=${2:-100000}
runs=${3:-5}
seed=${4:-1}
for n in "$games" "$runs" "$seed"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "scaling.sh: '$n' is not a number" >&2; exit 2; }
done
[ "$runs" -ge 1 ] || { echo "scaling.sh: RUNS must be at least 1" >&2; exit 2; }

cores=$(nproc)
jobs_list=()
for ((j = 1; j < cores; j *= 2)); do jobs_list+=("$j"); done
jobs_list+=("$cores")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/scaling-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }


echo "warplay --games $games --seed $seed on $cores cores ($(uname -m)), median of $runs runs"
echo "program: $bin"
printf '%6s %10s %9s %11s\n' jobs seconds speed-up efficiency
status=0
t1=""
short=""
for j in "${jobs_list[@]}"; do
  : >"$tmp/times"
  for ((r = 0; r < runs; ++r)); do
    start=$(now)
    if ! "$bin" --games "$games" --jobs "$j" --seed "$seed" >"$tmp/out" 2>"$tmp/err"; then
      echo "scaling.sh: warplay --jobs $j failed:" >&2
      cat "$tmp/err" >&2
      exit 1
    fi
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f\n", b - a}' >>"$tmp/times"
    if [ ! -e "$tmp/summary" ]; then
      cp "$tmp/out" "$tmp/summary"
    elif ! cmp -s "$tmp/out" "$tmp/summary"; then
      echo "scaling.sh: the summary of --jobs $j differs from that of --jobs 1:" >&2
      diff "$tmp/summary" "$tmp/out" >&2 || true
      status=1
    fi
  done
  t=$(median <"$tmp/times")
  [ -n "$t1" ] || t1=$t
  read -r speedup efficiency < <(awk -v t1="$t1" -v t="$t" -v j="$j" 'BEGIN {printf "%.2f %.2f\n", t1 / t, t1 / t / j}')
  printf '%6s %10.3f %9s %11s\n' "$j" "$t" "$speedup" "$efficiency"
  if awk -v e="$efficiency" 'BEGIN {exit !(e < 0.8)}'; then short="$short $j"; fi
done
echo
if [ "$status" -eq 0 ]; then
  echo "summaries: identical for every job count"
else
  echo "summaries: DIFFER between job counts (see above)"
fi
if [ -z "$short" ]; then
  echo "efficiency: at least 0.8 of linear for every job count"
else
  echo "efficiency: below 0.8 of linear for --jobs$short"
fi
echo "summary:"
sed 's/^/  /' "$tmp/summary"
exit "$status"
