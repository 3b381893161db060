#!/usr/bin/env bash
# Shows the quote quiz answered right (4) and wrong (14, then 15, the bound
# the prompt names). Argument: the build tree.
set -euo pipefail
quiz="$1/bin/quipquiz"

echo "== quipquiz"
for answer in 4 14 15; do
  echo "\$ echo $answer | quipquiz"
  echo "$answer" | "$quiz"
  echo
done
