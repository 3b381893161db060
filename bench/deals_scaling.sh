#!/usr/bin/env bash
# How every-deal runs scale over jobs: warplay --all-deals on J jobs against
# the same run on one job, side by side with farm-bench (on PATH; the runs
# taken in turn, the ratio pair by pair), for each J of JOBS. Checks first
# that every J writes the same JSON result. Prints for each J the median
# wall ratio J jobs / 1 job, the efficiency 1 / (J x that ratio) (1 is
# linear), the median CPU ratio (1: no work added by the jobs) and the peak
# memory of the J-job run; then GNU time's maximum resident set of one run
# on the last J.
#
#   bench/deals_scaling.sh [WARPLAY [RUNS [JOBS [RUN-OPTIONS]]]]
#
# WARPLAY defaults to the bench build's (common.sh), RUNS to 3, JOBS to
# "2 4 8 $(nproc)", RUN-OPTIONS to "--ranks 4 --suits 4" (every deal of
# 4 x 4); for a shard of 5 x 4, say "--ranks 5 --suits 4 --shard 5000/10000".
set -euo pipefail
. "$(dirname "$0")/common.sh"
warplay=$(warplay_program deals_scaling.sh "${1:-}")
runs=${2:-3}
jobs=${3:-2 4 8 $(nproc)}
options=${4:---ranks 4 --suits 4}
command -v farm-bench >/dev/null || { echo "deals_scaling.sh: no farm-bench on PATH" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "deals_scaling.sh: no GNU time at /usr/bin/time" >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/tmp}/deals_scaling.XXXXXX")
trap 'rm -rf "$out"' EXIT
# shellcheck disable=SC2086 # the options are split on purpose
one() { "$warplay" --all-deals $options --quiet --jobs "$@"; }
one 1 --json "$out/1.json"
last=1
for j in $jobs; do
  one "$j" --json "$out/$j.json"
  cmp -s "$out/1.json" "$out/$j.json" || { echo "deals_scaling.sh: $j jobs write another JSON" >&2; exit 1; }
  last=$j
done
echo "every deal ($options), $warplay; medians of $runs pairs of runs"
printf '  %5s %12s %11s %10s %10s\n' jobs 'wall ratio' efficiency 'cpu ratio' 'peak MiB'
for j in $jobs; do
  # shellcheck disable=SC2086
  report=$(farm-bench -n "$runs" --timeout 1800 \
    --vs "$warplay --all-deals $options --quiet --jobs 1 --json /dev/null" \
    -- "$warplay" --all-deals $options --quiet --jobs "$j" --json /dev/null)
  wall=$(awk '$1 == "A/B" && $2 == "wall" {print $4}' <<<"$report")
  cpu=$(awk '$1 == "A/B" && $2 == "cpu" {print $4}' <<<"$report")
  peak=$(awk '$1 == "A" && $2 == "peak" {print $5}' <<<"$report")
  printf '  %5s %12s %11s %10s %10s\n' "$j" "$wall" "$(echo "1 / ($j * $wall)" | bc -l | cut -c1-5)" \
    "$cpu" "$peak"
done
# shellcheck disable=SC2086
/usr/bin/time -f '%M' -o "$out/rss" "$warplay" --all-deals $options --quiet --jobs "$last" --json /dev/null
echo "  GNU time, $last jobs: maximum resident set $(cat "$out/rss") KiB"
