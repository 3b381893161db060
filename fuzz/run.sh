#!/usr/bin/env bash
# Builds the fuzz targets with clang when needed (the top-level project with
# the preset fuzz, which builds the libraries they link for them too) and
# runs each for a given time on a copy of its seed corpus
# (fuzz/corpus/TARGET). Whatever the run adds, and any finding, goes to a
# scratch directory, never into the repository. Exits non-zero when a target finds a crash, a leak, a timeout
# or a broken property.
#
#   fuzz/run.sh TARGET|all SECONDS
#
# TARGET is one of: str2card deck quiz_number amount fastwar. With `all`, the
# targets run one after another, or at once when FUZZ_PARALLEL=1.
# Environment:
#   FUZZ_BUILD    build tree (default build/fuzz)
#   CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: one a CPU)
#   FUZZ_JOBS     fuzzing processes per target (default 1; more use -fork)
#   FUZZ_SCRATCH  scratch directory (default: a new one under ${TMPDIR:-/tmp},
#                 removed afterwards unless something was found)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
root=$(dirname "$here")
targets=(str2card deck quiz_number amount fastwar)

usage() {
  echo "usage: $0 {$(IFS='|'; echo "${targets[*]}")|all} SECONDS" >&2
  exit 2
}
[ $# -eq 2 ] || usage
[[ $2 =~ ^[1-9][0-9]*$ ]] || usage
seconds=$2
if [ "$1" = all ]; then
  chosen=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $1 "* ]]; then
  chosen=("$1")
else
  usage
fi

# Per-target options. The deck and fastwar targets refuse inputs above their
# own bounds, so the fuzzer should not make them, and a long game takes a
# while; a card or a number needs far fewer than 256 bytes to reach every
# case.
options() {
  case $1 in
    deck) echo "-max_len=2048 -timeout=30" ;;
    fastwar) echo "-max_len=130 -timeout=30" ;;
    *) echo "-max_len=256 -timeout=10" ;;
  esac
}

build=${FUZZ_BUILD:-$root/build/fuzz}
# build_step COMMAND...: runs a configure or build step, quiet unless it fails.
build_step() {
  local out
  if ! out=$("$@" 2>&1); then
    echo "$out" >&2
    echo "fuzz: build failed in $build" >&2
    exit 2
  fi
}
# A tree configured from another source folder (fuzz/ was once a project of
# its own) is configured again from scratch.
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache"; then
  echo "fuzz: $build was configured from another source folder; configuring it again" >&2
  rm -rf "$cache" "$build/CMakeFiles"
fi
if [ ! -f "$cache" ]; then
  build_step cmake -S "$root" --preset fuzz -B "$build"
fi
build_step cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

keep=${FUZZ_SCRATCH:+yes}
scratch=${FUZZ_SCRATCH:-$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")}
mkdir -p "$scratch"

# run TARGET: fuzzes one target; its corpus, log and findings stay in
# $scratch/TARGET. Returns non-zero on a finding.
run() {
  local t=$1 dir=$scratch/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  cp "$here/corpus/$t/"* "$dir/corpus/"
  local status=0 fork=
  if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then fork=-fork=$FUZZ_JOBS; fi
  # shellcheck disable=SC2046,SC2086  # the options are words
  "$build/fuzz_$t" $(options "$t") $fork -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
  local stats
  stats=$(grep -E '^#[0-9]+([[:space:]]+DONE|:)' "$dir/log" | tail -1 || true)
  # Inputs that were merely slow (slow-unit-*) are no finding.
  if [ $status -ne 0 ] || ls "$dir/findings" | grep -qE '^(crash|leak|timeout|oom)-'; then
    echo "fuzz $t: FINDING (exit status $status); log: $dir/log"
    ls "$dir/findings" | sed 's/^/  /'
    grep -E 'ERROR|property broken|SUMMARY' "$dir/log" | head -5 | sed 's/^/  /'
    return 1
  fi
  echo "fuzz $t: clean after ${seconds}s: ${stats:-no statistics in $dir/log}"
}

failed=0
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  pids=()
  for t in "${chosen[@]}"; do
    run "$t" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
else
  for t in "${chosen[@]}"; do run "$t" || failed=1; done
fi

if [ $failed -ne 0 ]; then
  echo "fuzz: findings kept in $scratch"
  exit 1
fi
if [ -z "$keep" ]; then rm -rf "$scratch"; fi
