#!/usr/bin/env bash
# check_module_symbols_test.sh CHECK_SCRIPT CC LIBC_SO
#
# Runs the modules' symbol check on small objects compiled here, with the
# answer each one must get: the check must pass exactly what a module may
# hold (its own names, local helpers, references it was allowed) and refuse
# the rest (a missing or extra definition, a weak one, a stray reference).
set -euo pipefail

check=$1; cc=$2; libc=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# object NAME SOURCE: compiles the C source SOURCE to $tmp/NAME.o.
object() { printf '%s\n' "$2" >"$tmp/$1.c" && "$cc" -std=c17 -O0 -c "$tmp/$1.c" -o "$tmp/$1.o"; }

object plain 'int answer(void) { return 42; }'
object helper 'static inline int twice(int x) { return 2 * x; }
int answer(void) { return twice(21); }'
object data 'int counter = 1; static int hidden = 2; int read_hidden(void) { return hidden; }'
object weak '__attribute__((weak)) int spare(void) { return 1; }
int answer(void) { return spare(); }'
object caller 'int helper_of_another(int); int answer(void) { return helper_of_another(1); }'
object libc_user '#include <string.h>
unsigned long answer(const char *s) { return strlen(s); }'

failures=0
# expect pass|fail OBJECT ARGS...: runs the check and compares its verdict.
expect() {
  local want=$1 obj=$2; shift 2
  local got=pass
  bash "$check" "$tmp/$obj.o" "$@" >"$tmp/out" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL: $obj with $* should $want, did $got:"
    sed 's/^/  /' "$tmp/out"
    failures=$((failures + 1))
  fi
}

expect pass plain --defines "answer" --uses ""
expect fail plain --defines "answer extra" --uses ""    # a name it should define is missing
expect fail plain --defines "" --uses ""                # it defines a name nobody listed
# A static inline helper left out of line (-O0) is a local symbol: not a definition.
expect pass helper --defines "answer" --uses ""
expect pass data --defines "counter read_hidden" --uses ""
expect fail data --defines "read_hidden" --uses ""      # initialised data is a definition too
expect fail weak --defines "answer" --uses ""           # so is a weak one
expect pass weak --defines "answer spare" --uses ""
expect fail caller --defines "answer" --uses ""         # references a name it may not use
expect pass caller --defines "answer" --uses "helper_of_another"
expect pass caller --defines "answer" --uses "one;helper_of_another two"
expect fail caller --defines "answer" --uses "" --libc "$libc"  # not a C library name
expect fail libc_user --defines "answer" --uses ""      # the C library only with --libc
expect pass libc_user --defines "answer" --uses "" --libc "$libc"

if [ $failures -ne 0 ]; then
  echo "$failures verdicts of the symbol check were wrong"
  exit 1
fi
echo "the symbol check gave every expected verdict"
