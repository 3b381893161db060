#!/usr/bin/env bash
# warplay compare, timed: two JSON results of GAMES games each (three war
# cards against two, the same seed) compared unpaired, in turn with the
# yardstick `warplay merge` of one of them, which reads one JSON result and
# writes it back; and the records files of RECORDS games of the same two
# runs compared paired, beside RECORDS / 10, with the peak resident memory of
# each (GNU time's maximum resident set), which must not grow with the
# records.
#
# usage: bench/compare_rate.sh [WARPLAY [GAMES [RECORDS [RUNS [JOBS]]]]]
#   WARPLAY  the program; default that of build/bench, build/release or build/dev
#   GAMES    games of each JSON result, default 100000000
#   RECORDS  games of each records file, default 3000000
#   RUNS     timed runs of each (the median is reported), default 7
#   JOBS     --jobs of the runs that make the files, default 4
# The files go to a scratch folder under TMPDIR (or /tmp), removed at the
# end. Exit status: 0, or 1 when a run fails, 2 for bad usage.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bin=$(warplay_program compare_rate.sh "${1:-}")
games=${2:-100000000}
records=${3:-3000000}
runs=${4:-7}
jobs=${5:-4}
for n in "$games" "$records" "$runs" "$jobs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "compare_rate.sh: '$n' is not a count" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "compare_rate.sh: needs GNU time (Debian package time)" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare_rate.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

for w in 3 2; do
  "$bin" --games "$games" --seed 1 --war-cards "$w" --jobs "$jobs" --quiet --json "$scratch/w$w.json"
  "$bin" --games "$records" --seed 1 --war-cards "$w" --jobs "$jobs" --quiet \
    --records "$scratch/w$w.csv"
  head -n $((records / 10 + 1)) "$scratch/w$w.csv" >"$scratch/t$w.csv"
done

# Nanoseconds of one run, from the monotonic clock.
nanoseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "$((end - start))"
}

compare_ns=() merge_ns=()
for ((r = 0; r < runs; r++)); do
  compare_ns+=("$(nanoseconds "$bin" compare "$scratch/w3.json" "$scratch/w2.json" \
    --json "$scratch/c.json" --plot "$scratch/c.svg")")
  merge_ns+=("$(nanoseconds "$bin" merge "$scratch/w3.json" --json "$scratch/m.json")")
done
mc=$(printf '%s\n' "${compare_ns[@]}" | median)
mm=$(printf '%s\n' "${merge_ns[@]}" | median)

# Seconds and peak memory (KiB) of a paired comparison of two records files.
paired() {
  /usr/bin/time -f '%e %M' -o "$scratch/time.txt" "$bin" compare "$1" "$2" --quiet
  cat "$scratch/time.txt"
}
read -r big_s big_kib < <(paired "$scratch/w3.csv" "$scratch/w2.csv")
read -r small_s small_kib < <(paired "$scratch/t3.csv" "$scratch/t2.csv")
bytes=$(($(stat -c %s "$scratch/w3.csv") + $(stat -c %s "$scratch/w2.csv")))

awk -v g="$games" -v c="$mc" -v m="$mm" -v n="$records" -v b="$bytes" -v bs="$big_s" \
  -v bk="$big_kib" -v ss="$small_s" -v sk="$small_kib" 'BEGIN {
  printf "unpaired, two JSON results of %d games (medians): compare %.4f s, merge of one %.4f s, ratio %.2f\n",
    g, c / 1e9, m / 1e9, c / m
  printf "paired, two records files of %d games (%.0f MB): %.2f s, peak %d KiB\n", n, b / 1e6, bs, bk
  printf "paired, two records files of %d games: %.2f s, peak %d KiB (peak ratio %.3f)\n",
    n / 10, ss, sk, bk / sk
}'
