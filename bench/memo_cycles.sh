#!/usr/bin/env bash
# Shards of every deal of decks that the memo's cycle table serves, timed
# side by side with farm-bench (on PATH): program B against program A, the
# pairs of runs taken in turn, on decks of an odd number of cards (which
# pair no deals with mirrors) and under rules whose cycles are long, and on
# the even decks of the censuses under the default rules, where only the
# cost of the looks shows. Checks first that A and B write the same JSON.
# farm-bench names B_WARPLAY its A and A_WARPLAY its B (the baseline), so
# that its A/B is B_WARPLAY's figure over A_WARPLAY's. Quote the medians of
# the ratios.
#
#   bench/memo_cycles.sh A_WARPLAY B_WARPLAY [RUNS [JOBS]]
#
# RUNS defaults to 3, JOBS (of the odd decks' runs) to 4; the even decks
# run on one job.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
a=$1 b=$2 runs=${3:-3} jobs=${4:-4}
. "$(dirname "$0")/common.sh"
require_programs memo_cycles.sh "$a" "$b"
out=$(mktemp -d "${TMPDIR:-/tmp}/memo_cycles.XXXXXX")
trap 'rm -rf "$out"' EXIT
# What a case runs, after --all-deals: deck, rules, part and jobs.
cases=(
  "--ranks 3 --suits 7 --war-cards 1 --return pairs --short play-all --shard 1000/4000 --jobs $jobs"
  "--ranks 3 --suits 7 --war-cards 1 --return loser-first --short play-all --shard 10/40 --jobs $jobs"
  "--ranks 5 --suits 3 --war-cards 1 --return pairs --short play-all --shard 10/40 --jobs $jobs"
  "--ranks 4 --suits 4 --jobs 1"
  "--ranks 5 --suits 4 --shard 5000/10000 --jobs 1"
)
for c in "${cases[@]}"; do
  echo "== --all-deals $c"
  # shellcheck disable=SC2086 # the case is options, split on purpose
  "$a" --all-deals $c --json "$out/a.json" --quiet
  # shellcheck disable=SC2086
  "$b" --all-deals $c --json "$out/b.json" --quiet
  cmp -s "$out/a.json" "$out/b.json" || { echo "memo_cycles.sh: A and B differ" >&2; exit 1; }
  # shellcheck disable=SC2086
  farm-bench -n "$runs" --timeout 1800 \
    --vs "$a --all-deals $c --json /dev/null --quiet" \
    -- "$b" --all-deals $c --json /dev/null --quiet | grep -E ' (cpu|wall) s|A/B (cpu|wall)|peak'
done
