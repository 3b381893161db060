#!/usr/bin/env bash
# Every deal of a small deck through the memo of positions under two rule
# sets, timed side by side with farm-bench (on PATH): first program B
# against program A on one job, the pairs of runs taken in turn, for the
# default rules and for one war card, the pairs order and discard; then B's
# scaling: B on J jobs against B on one, for each J of JOBS. Checks that A
# and B write the same JSON result. Quote the medians of the ratios.
#
#   bench/memo_rules.sh A_WARPLAY B_WARPLAY [RUNS [JOBS [DECK]]]
#
# RUNS defaults to 3, JOBS to "2 4 8", DECK to "--ranks 4 --suits 4".
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
a=$1 b=$2 runs=${3:-3} jobs=${4:-2 4 8} deck=${5:---ranks 4 --suits 4}
. "$(dirname "$0")/common.sh"
require_programs memo_rules.sh "$a" "$b"
out=$(mktemp -d "${TMPDIR:-/tmp}/memo_rules.XXXXXX")
trap 'rm -rf "$out"' EXIT
# shellcheck disable=SC2086 # the deck and the rules are options, split on purpose
for rules in "" "--war-cards 1 --return pairs --short discard"; do
  echo "== rules: ${rules:-the default}"
  "$a" --all-deals $deck $rules --jobs 1 --json "$out/a.json" --quiet
  "$b" --all-deals $deck $rules --jobs 1 --json "$out/b.json" --quiet
  cmp -s "$out/a.json" "$out/b.json" || { echo "memo_rules.sh: A and B differ" >&2; exit 1; }
  echo "-- B / A, one job"
  farm-bench -n "$runs" --timeout 900 \
    --vs "$a --all-deals $deck $rules --jobs 1 --json /dev/null --quiet" \
    -- "$b" --all-deals $deck $rules --jobs 1 --json /dev/null --quiet | grep -E ' (cpu|wall) s|A/B (cpu|wall)|peak'
  for j in $jobs; do
    echo "-- B on $j jobs / B on one (linear: wall 1/$j, cpu 1)"
    farm-bench -n "$runs" --timeout 900 \
      --vs "$b --all-deals $deck $rules --jobs 1 --json /dev/null --quiet" \
      -- "$b" --all-deals $deck $rules --jobs "$j" --json /dev/null --quiet | grep -E 'A/B (cpu|wall)|A peak'
  done
done
