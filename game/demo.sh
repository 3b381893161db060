#!/usr/bin/env bash
# The War engine driven by a C program: the eight-card worked example.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
echo "== war_example (C caller of battlesim.o + pilekit.o): $(cat "$here/decks/worked-example.deck")"
"$build/bin/war_example" "$here/decks/worked-example.deck"
echo "== war_example on a deck file it cannot read: reported, no game, status 2"
status=0
"$build/bin/war_example" "$here/decks/no-such.deck" || status=$?
echo "(exit status $status)"
