#!/usr/bin/env bash
# Games per second of `warplay --games`, the compact path (no log) against
# the logged path (playwar, log thrown away in /dev/null), measured in turn
# in one run so that the ratio holds on a noisy machine. Both print the
# same summary for the same games, which is checked first.
#
# usage: bench/games_rate.sh [WARPLAY [GAMES [LOGGED_GAMES [RUNS [JOBS]]]]]
#   WARPLAY       the program; default that of build/bench, build/release or build/dev
#   GAMES         games of a compact run, default 1000000
#   LOGGED_GAMES  games of a logged run, default 20000
#   RUNS          runs of each (the median is reported), default 5
#   JOBS          --jobs of both, default 1
# Exit status: 0, or 1 when the summaries differ or a run fails, 2 for bad
# usage.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bin=$(warplay_program games_rate.sh "${1:-}")
games=${2:-1000000}
logged=${3:-20000}
runs=${4:-5}
jobs=${5:-1}
for n in "$games" "$logged" "$runs" "$jobs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "games_rate.sh: '$n' is not a count" >&2; exit 2; }
done

if ! cmp -s <("$bin" --games "$logged" --jobs "$jobs") <("$bin" --games "$logged" --jobs "$jobs" --log /dev/null); then
  echo "games_rate.sh: the compact and the logged paths give different summaries" >&2
  exit 1
fi

# Seconds of one run, from the monotonic clock.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( end - start ))"
}

compact=() logged_ns=()
for ((r = 0; r < runs; r++)); do
  compact+=("$(seconds "$bin" --games "$games" --jobs "$jobs")")
  logged_ns+=("$(seconds "$bin" --games "$logged" --jobs "$jobs" --log /dev/null)")
done
mc=$(printf '%s\n' "${compact[@]}" | median)
ml=$(printf '%s\n' "${logged_ns[@]}" | median)
awk -v g="$games" -v l="$logged" -v c="$mc" -v d="$ml" -v j="$jobs" 'BEGIN {
  rc = g / (c / 1e9); rl = l / (d / 1e9)
  printf "jobs %d, medians of the runs:\n", j
  printf "  compact: %d games in %.3f s: %.0f games/s\n", g, c / 1e9, rc
  printf "  logged:  %d games in %.3f s: %.0f games/s\n", l, d / 1e9, rl
  printf "  compact / logged: %.1f times the games per second\n", rc / rl
}'
