#!/usr/bin/env bash
# check_module_symbols.sh OBJ --defines "names" [--uses "names"] [--libc LIBC_SO]
#
# Passes when the relocatable object OBJ defines exactly the given external
# names and every name it leaves undefined is either listed in --uses or
# exported by the C library LIBC_SO. Without --libc the object may reference
# only the --uses names (none at all when that list is empty).
set -euo pipefail

obj=$1; shift
defines=""; uses=""; libc=""
while [ $# -gt 0 ]; do
  case $1 in
    --defines) defines=$2; shift 2 ;;
    --uses) uses=$2; shift 2 ;;
    --libc) libc=$2; shift 2 ;;
    *) echo "check_module_symbols: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

words() { tr ' ;' '\n\n' <<<"$1" | sed '/^$/d' | sort -u; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

nm -P --defined-only --extern-only "$obj" | awk '{print $1}' | sort -u >"$tmp/defined"
nm -P --undefined-only "$obj" | awk '{print $1}' | sort -u >"$tmp/undefined"
words "$defines" >"$tmp/want"
words "$uses" >"$tmp/allowed"
if [ -n "$libc" ]; then
  nm -D --defined-only "$libc" | awk '{print $3}' | sed 's/@.*//' >>"$tmp/allowed"
fi
sort -u -o "$tmp/allowed" "$tmp/allowed"

status=0
if ! diff -u "$tmp/want" "$tmp/defined" >"$tmp/diff"; then
  echo "$obj: defined external names differ from the expected set (- expected, + found):"
  sed '1,2d' "$tmp/diff"
  status=1
fi
foreign=$(comm -23 "$tmp/undefined" "$tmp/allowed")
if [ -n "$foreign" ]; then
  echo "$obj: references names it must not use:"
  echo "$foreign"
  status=1
fi
if [ $status -eq 0 ]; then
  echo "$obj: defines $(wc -l <"$tmp/defined") names; references: $(tr '\n' ' ' <"$tmp/undefined")"
fi
exit $status
