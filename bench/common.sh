# Sourced by the benchmark scripts that time warplay.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints the warplay to time: the one given, else that of the bench build,
# the release build or the dev build, whichever is there first. Without one,
# says so for the script named and exits with status 2.
warplay_program() {
  local script=$1 given=${2:-} candidate
  if [ -z "$given" ]; then
    for candidate in "$bench_root"/build/{bench,release,dev}/bin/warplay; do
      if [ -x "$candidate" ]; then given=$candidate; break; fi
    done
  fi
  if [ -z "$given" ] || [ ! -x "$given" ]; then
    echo "$script: no warplay program ${given:-in build/bench, build/release or build/dev}; build it" \
      "(cmake --preset bench && cmake --build --preset bench) or name it" >&2
    exit 2
  fi
  printf '%s\n' "$given"
}

# Prints the median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {printf "%.9g\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Exits with status 2, naming the script, unless each PROGRAM is executable
# and farm-bench is on PATH.
#   require_programs SCRIPT PROGRAM...
require_programs() {
  local script=$1 bin
  shift
  for bin in "$@"; do
    [ -x "$bin" ] || { echo "$script: no program $bin" >&2; exit 2; }
  done
  command -v farm-bench >/dev/null || { echo "$script: no farm-bench on PATH" >&2; exit 2; }
}
