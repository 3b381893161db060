#!/usr/bin/env bash
# Shows changemaker on a few amounts. Argument: the build tree.
set -euo pipefail
build=${1:?usage: demo.sh BUILD_TREE}
prog=$build/bin/changemaker

echo "== changemaker"
for cents in 41 99 7x; do
  echo "\$ changemaker $cents"
  "$prog" "$cents"
done

# An amount out of range is refused with exit status 1, which is expected here.
echo "\$ changemaker 100"
status=0
"$prog" 100 || status=$?
echo "(exit status $status)"
[ "$status" -eq 1 ]
