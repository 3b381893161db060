#!/usr/bin/env bash
# warplay --all-deals on one job against the plain C enumeration of every
# deal (plain_deals: ring buffers, Brent's check, no memo), side by side
# with farm-bench (on PATH), under each rule set given (default: the
# default rules, and one war card, the pairs order and discard). Before
# timing a rule set it checks that both give the same totals: the outcomes,
# the battles, wars and longest game of the deals that end, and the periods
# of those that never end. Prints, per rule set, the median seconds of each
# and the median of the pair-by-pair ratios warplay / plain (the goal: at
# most 1.2). Exits 1 when the totals differ.
#
#   bench/plain_side_by_side.sh [WARPLAY [PLAIN [RUNS [DECK [RULES...]]]]]
#
# WARPLAY defaults to the bench build's (common.sh), PLAIN to
# build/bench/bin/plain_deals, RUNS to 3, DECK to "--ranks 4 --suits 4";
# each RULES is one rule set as options ("" for the default rules).
set -euo pipefail
. "$(dirname "$0")/common.sh"
warplay=$(warplay_program plain_side_by_side.sh "${1:-}")
plain=${2:-$bench_root/build/bench/bin/plain_deals}
runs=${3:-3}
deck=${4:---ranks 4 --suits 4}
shift $(($# < 4 ? $# : 4))
rulesets=("" "--war-cards 1 --return pairs --short discard")
if [ $# -gt 0 ]; then rulesets=("$@"); fi
[ -x "$plain" ] || { echo "plain_side_by_side.sh: no program $plain; build the bench preset" >&2; exit 2; }
command -v farm-bench >/dev/null || { echo "plain_side_by_side.sh: no farm-bench on PATH" >&2; exit 2; }
out=$(mktemp -d "${TMPDIR:-/tmp}/plain_side_by_side.XXXXXX")
trap 'rm -rf "$out"' EXIT
# shellcheck disable=SC2086 # the deck and the rules are options, split on purpose
for rules in "${rulesets[@]}"; do
  echo "== $deck, rules: ${rules:-the default}"
  "$warplay" --all-deals $deck $rules --jobs 1 --json "$out/w.json" --quiet
  /usr/bin/python3 - "$out/w.json" >"$out/w.totals" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
o = d["outcomes"]
print(f"deals {sum(o.values())} player1 {o['player1']} player2 {o['player2']} drawn {o['drawn']} "
      f"never_ending {o['never_ending']} battles {d['battles']['total']} wars {d['wars']['total']} "
      f"longest {d.get('longest', {}).get('battles', 0)} "
      f"periods {sum(c['games'] * c['period'] for c in d['cycles'])}")
PY
  "$plain" $deck $rules >"$out/p.totals"
  if ! cmp -s "$out/w.totals" "$out/p.totals"; then
    echo "plain_side_by_side.sh: the totals differ:" >&2
    cat "$out/w.totals" "$out/p.totals" >&2
    exit 1
  fi
  echo "   same totals: $(cat "$out/p.totals")"
  farm-bench -n "$runs" --timeout 1800 \
    --vs "$plain $deck $rules" \
    -- "$warplay" --all-deals $deck $rules --jobs 1 --json /dev/null --quiet |
    grep -E '^(A|B) (cpu|wall) s|^A/B (cpu|wall)' | sed -e 's/^A\/B/warplay\/plain/' \
      -e 's/^A /warplay /' -e 's/^B /plain   /'
done
