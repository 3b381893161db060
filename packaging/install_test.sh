#!/usr/bin/env bash
# install_test.sh BUILD_DIR CONSUMER_SOURCE DECK README
# Installs the build into a scratch prefix, then builds and runs the consumer
# program against it twice: through find_package and through pkg-config,
# whose flags must name clean paths inside the prefix. The consumer opens
# with the include lines that the README gives C callers. Then the tree is
# moved, and both ways must still work (pkg-config with --define-prefix).
set -euo pipefail
build=$1 consumer=$2 deck=$3 readme=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="$scratch/expected"
{ cat "${deck%.deck}.log"; echo "41 cents: 1 1 1 1, total 41"; } >"$expected"
for f in include/cardsuite/pilekit.h include/cardsuite/battlesim.h include/cardsuite/coins.h \
         include/cardsuite/quipbank.h bin/changemaker bin/quipquiz bin/warplay bin/warplay-census \
         share/man/man1/changemaker.1 share/man/man1/quipquiz.1 share/man/man1/warplay.1 \
         share/bash-completion/completions/warplay share/cardsuite/slurm/submit; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
libdir=$(cd "$prefix" && dirname "$(find . -name libpilekit.a | head -n1)")
libdir=${libdir#./}
for m in pilekit battlesim changecalc changecalc_alt quipbank arithdemo arithextra; do
  [ -e "$prefix/$libdir/lib$m.a" ] && [ -e "$prefix/$libdir/cardsuite/$m.o" ] \
    || { echo "missing from the install: $m archive or object"; exit 1; }
done

echo "-- warplay-census runs the warplay installed beside it"
PATH=/usr/bin:/bin "$prefix/bin/warplay-census" --ranks 2 --suits 3 --shards 2 --out "$scratch/census/c" \
  --parallel 1 >"$scratch/census.txt" 2>"$scratch/census.err" || { cat "$scratch/census.err"; exit 1; }
"$prefix/bin/warplay" --all-deals --ranks 2 --suits 3 | diff -u - "$scratch/census.txt"

echo "-- the README's include lines are the consumer's"
includes() { grep -E '^#include "' "$1" | sed 's/[[:space:]]*\/\*.*//'; }
readme_lines=$(sed -n '/^## Installing/,/^## [^I]/p' "$readme" | includes /dev/stdin)
[ -n "$readme_lines" ] || { echo "no #include line in the README's section on installing"; exit 1; }
if [ "$readme_lines" != "$(includes "$consumer/consumer.c")" ]; then
  echo "README:"; echo "$readme_lines"
  echo "$consumer/consumer.c:"; includes "$consumer/consumer.c"
  exit 1
fi

# with_find_package PREFIX NAME: builds and runs the consumer through CMake.
with_find_package() {
  cmake -S "$consumer" -B "$scratch/cmake-$2" -DCMAKE_PREFIX_PATH="$1" >/dev/null
  cmake --build "$scratch/cmake-$2" >/dev/null
  "$scratch/cmake-$2/consumer" "$deck" >"$scratch/out-cmake-$2"
  diff -u "$expected" "$scratch/out-cmake-$2"
}

# with_pkg_config PREFIX NAME [PKG_CONFIG_OPTION]: checks the flags that
# pkg-config gives (each path clean and inside PREFIX), then builds and runs
# the consumer with them.
with_pkg_config() {
  local flags
  flags=$(PKG_CONFIG_PATH="$1/$libdir/pkgconfig" \
    pkg-config ${3:-} --cflags --libs cardsuite-battlesim cardsuite-changecalc)
  echo "   $flags"
  local want_inc="-I$1/include/cardsuite" want_lib="-L$1/$libdir" f
  [[ " $flags " == *" $want_inc "* && " $flags " == *" $want_lib "* ]] \
    || { echo "expected $want_inc and $want_lib"; exit 1; }
  for f in $flags; do
    case $f in
      -I* | -L*)
        [ "${f:2}" = "$(realpath -ms "${f:2}")" ] && [[ ${f:2} == "$1"/* ]] \
          || { echo "not a clean path inside $1: $f"; exit 1; } ;;
    esac
  done
  cc -std=c17 -Wall -Wextra -Wpedantic -Werror "$consumer/consumer.c" $flags -o "$scratch/pc-$2"
  "$scratch/pc-$2" "$deck" >"$scratch/out-pc-$2"
  diff -u "$expected" "$scratch/out-pc-$2"
}

echo "-- find_package"
with_find_package "$prefix" installed

echo "-- the War laboratory through find_package: the records of warplay"
lab=$(dirname "$consumer")/lab_consumer
cmake -S "$lab" -B "$scratch/lab" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/lab" >/dev/null
"$scratch/lab/lab_consumer" 200 9 >"$scratch/lab.csv"
"$prefix/bin/warplay" --games 200 --seed 9 --records - --quiet >"$scratch/warplay.csv"
diff -u "$scratch/warplay.csv" "$scratch/lab.csv"
echo "-- pkg-config"
with_pkg_config "$prefix" installed

moved=$scratch/moved
mv "$prefix" "$moved"
echo "-- find_package, tree moved"
with_find_package "$moved" moved
echo "-- pkg-config --define-prefix, tree moved"
with_pkg_config "$moved" moved --define-prefix
echo "install tree works with find_package and pkg-config, where installed and moved"
