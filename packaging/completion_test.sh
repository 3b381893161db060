#!/usr/bin/env bash
# bash completion of warplay: options from warplay's table, their words,
# files where a file is wanted, merge's and compare's own options.
#
#   completion_test.sh WARPLAY SOURCE_DIR
set -uo pipefail
warplay=$1
src=$2
export PATH="$(cd "$(dirname "$warplay")" && pwd):/usr/bin:/bin"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.deck b.json
# shellcheck source=completion/warplay
source "$src/packaging/completion/warplay"

failures=0
# completes WANT WORD...: completing the last word of the command line
# WORD... offers exactly WANT (sorted, blank-separated).
completes() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _warplay
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$want" ]; then
    echo "FAIL: completing '$*' gave '$got', not '$want'" >&2
    failures=$((failures + 1))
  fi
}

completes '--games' warplay --ga
completes '--ranks --records --result --resume --return' warplay --games 3 --re --r
completes 'loser-first pairs shuffled winner-first' warplay --games 3 --return ''
completes 'discard' warplay --short d
completes 'a.deck b.json' warplay --games 3 --records ''
completes '' warplay --games ''
completes 'merge' warplay mer
completes '--partial --plot' warplay merge --p
completes 'b.json' warplay merge ''
completes 'compare' warplay comp
completes '--plot' warplay compare a.deck --p
completes 'a.deck b.json' warplay compare ''
[ "$failures" -eq 0 ] || exit 1
echo "completion: every case completes as expected"
