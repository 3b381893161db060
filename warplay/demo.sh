#!/usr/bin/env bash
# Shows warplay: the first two battles and the closing line of the built-in
# game (the standard deck shuffled from seed 1), then the summary of 1000
# shuffled games. Argument: the build tree.
set -euo pipefail
warplay="$1/bin/warplay"

echo "== warplay"
log=$("$warplay")
echo "\$ warplay          # the built-in game, seed 1: its first two battles ..."
head -n 12 <<<"$log"
echo "... and its closing line, after $(grep -c '^Queue 1: ' <<<"$log") battles:"
tail -n 1 <<<"$log"
echo
echo "\$ warplay --games 1000"
"$warplay" --games 1000
echo
echo "\$ warplay --all-deals --ranks 3 --suits 4    # every distinct deal of a 12-card deck"
"$warplay" --all-deals --ranks 3 --suits 4
