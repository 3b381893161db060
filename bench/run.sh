#!/usr/bin/env bash
# Runs the benchmarks with repetitions and prints their medians and ratios.
# usage: bench/run.sh [BUILD_DIR [REPETITIONS [warbench options...]]]
#   BUILD_DIR defaults to build/bench (cmake --preset bench), REPETITIONS to 5.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/bench}
reps=${2:-5}
shift $(($# < 2 ? $# : 2))
bin=$build/bin/warbench
[ -x "$bin" ] || { echo "run.sh: no $bin; build it with: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
out=$(mktemp "${TMPDIR:-/tmp}/warbench-XXXXXX.json")
err=$(mktemp "${TMPDIR:-/tmp}/warbench-XXXXXX.err")
trap 'rm -f "$out" "$err"' EXIT
echo "warbench on $(nproc) cores, $reps repetitions, medians:"
"$bin" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null 2>"$err" ||
  { cat "$err" >&2; exit 1; }
python3 "$here/ratios.py" "$out"
