#!/usr/bin/env bash
# The searches behind records.json, in resumable pieces: each search keeps
# its JSON in searches/NAME.json, and running this again with a larger
# budget goes on from it (warplay search --resume) instead of starting
# over, so the searches can be spread over several sittings. Every search
# uses seed 1 and 3 jobs, so the same budget gives the same records.
#
#   docs/records/search.sh WARPLAY [PART [SCALE]]
#
# PART: standard (the 52-card deck under each of the 36 rule sets), ranks
# (6 to 13 ranks x 4 suits under 1 war card, pairs, discard, from 10^8 to
# 2.4 x 10^10 evaluations each), census (4 x 4 under the 36 rule sets, beside the
# census), endless (the 52-card deck under the default rules, for a game
# that never ends), or all (the default).
# SCALE multiplies every budget (default 1). make_records.py then writes
# records.json and the README's tables from the searches.
set -euo pipefail
warplay=$1
part=${2:-all}
scale=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/searches"

# search NAME EVALUATIONS OPTIONS...
search() {
  local name=$1 evaluations=$(( $2 * scale ))
  shift 2
  echo "$name: $evaluations evaluations" >&2
  "$warplay" search --seed 1 --jobs 3 --evaluations "$evaluations" \
    --json "$here/searches/$name.json" --resume --quiet "$@"
}

rule_sets() {
  for w in 1 2 3 4; do
    for order in loser-first winner-first pairs; do
      for short in play-all discard loses; do
        echo "$w $order $short"
      done
    done
  done
}

if [[ $part == standard || $part == all ]]; then
  rule_sets | while read -r w order short; do
    search "52-w$w-$order-$short" 20000000 --war-cards "$w" --return "$order" --short "$short" \
      --walk-width 16384
  done
fi
if [[ $part == census || $part == all ]]; then
  rule_sets | while read -r w order short; do
    search "4x4-w$w-$order-$short" 4000000 --ranks 4 --suits 4 \
      --war-cards "$w" --return "$order" --short "$short"
  done
fi
if [[ $part == ranks || $part == all ]]; then
  # Each deck at the budget its record was found with.
  # The best deal of each is lengthened by a walk back 16,384 positions wide
  # (some seconds to a minute a deck).
  for deck in 6:100000000 7:4000000000 8:10000000000 9:24000000000 10:24000000000 \
              11:24000000000 12:1000000000 13:20000000000; do
    ranks=${deck%%:*}
    search "${ranks}x4-w1-pairs-discard" "${deck#*:}" --ranks "$ranks" --suits 4 \
      --war-cards 1 --return pairs --short discard --walk-width 16384
  done
fi
if [[ $part == endless || $part == all ]]; then
  search "52-endless" 200000000 --objective endless
fi
