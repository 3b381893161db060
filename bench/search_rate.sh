#!/usr/bin/env bash
# The search's evaluations a second against a --games run's games a second,
# on the same decks and rules, one job and four: searchbench's repetitions
# interleaved at random, so that both see the same machine, then for each
# case the medians and the ratio search / games (the aim: at least 0.8 on
# one job, and the same over jobs).
#
#   bench/search_rate.sh [BUILD_DIR [REPETITIONS]]   (default build/bench, 5)
set -euo pipefail
build=${1:-build/bench}
reps=${2:-5}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bin/searchbench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json
import sys

rates = {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("aggregate_name") == "median":
        kind, case, jobs = run["run_name"].removesuffix("/real_time").split("/")
        rates[(case, jobs, kind)] = run["per_second"]
print(f"  {'case':20} {'jobs':8} {'search/s':>12} {'games/s':>12} {'search/games':>13}")
for case, jobs in sorted({(c, j) for c, j, _ in rates}):
    s, g = rates[(case, jobs, "search")], rates[(case, jobs, "games")]
    print(f"  {case:20} {jobs:8} {s:12.0f} {g:12.0f} {s / g:13.2f}")
PY
