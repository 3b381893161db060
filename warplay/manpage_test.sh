#!/usr/bin/env bash
# The manual's OPTIONS against warplay's own table of options
# (warplay --list-options): every option of the table is described there
# with its value's name, and the manual describes no option that the
# table lacks (but --help and --version, which every program has, and
# --list-options, which prints the table).
#
#   manpage_test.sh WARPLAY MANUAL
set -uo pipefail

warplay=$1
manual=$2
table=$("$warplay" --list-options) || { echo "FAIL: warplay --list-options failed" >&2; exit 1; }

# The manual's option items: the line after each .TP of OPTIONS, with the
# roff escapes of dashes taken off, as "NAME VALUE" pairs (VALUE "-" for a
# flag); one item may name two options (".BI --ranks " R" " --suits " S").
items=$(awk '/^\.SH OPTIONS/ { inside = 1; next } /^\.SH/ { inside = 0 }
             inside && previous == ".TP" { print } { previous = $0 }' "$manual" |
  sed -e 's/\\-/-/g' -e 's/"//g' -e 's/^\.[A-Z]* //' -e 's/,//g' |
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^-/) {
           value = (i < NF && $(i + 1) !~ /^-/) ? $(i + 1) : "-"; print $i, value } }')

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

[ "$(wc -l <<<"$items")" -ge 10 ] || fail "only $(wc -l <<<"$items") options found in $manual"
while IFS=$'\t' read -r name value _; do
  [[ $name == --* ]] || continue
  found=$(awk -v n="$name" '$1 == n { print $2 }' <<<"$items")
  if [ -z "$found" ]; then
    fail "$name is in warplay's table but not in the manual's OPTIONS"
  elif [ "$found" != "$value" ] && [[ $found != "$value".* ]]; then
    fail "$name takes $value, but the manual gives it '$found'"
  fi
done <<<"$table"
while read -r name _; do
  case $name in -h | --help | --version | --list-options) continue ;; esac
  grep -q "^$name"$'\t' <<<"$table" || fail "the manual describes $name, which warplay's table lacks"
done <<<"$items"

[ "$failures" -eq 0 ] || exit 1
echo "manual: the $(grep -c '^--' <<<"$table") options of the table are described"
