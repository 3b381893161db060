#!/usr/bin/env bash
# install_test.sh BUILD_DIR CONSUMER_SOURCE DECK
# Installs the build into a scratch prefix, then builds and runs the consumer
# program against it twice: through find_package and through pkg-config.
set -euo pipefail
build=$1 consumer=$2 deck=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="$scratch/expected"
{ cat "${deck%.deck}.log"; echo "41 cents: 1 1 1 1, total 41"; } >"$expected"
for f in include/cardsuite/pilekit.h include/cardsuite/battlesim.h include/cardsuite/coins.h \
         include/cardsuite/quipbank.h bin/changemaker bin/quipquiz bin/warplay \
         share/man/man1/changemaker.1 share/man/man1/quipquiz.1 share/man/man1/warplay.1; do
  [ -e "$prefix/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
libdir=$(cd "$prefix" && dirname "$(find . -name libpilekit.a | head -n1)")
for m in pilekit battlesim changecalc changecalc_alt quipbank arithdemo arithextra; do
  [ -e "$prefix/$libdir/lib$m.a" ] && [ -e "$prefix/$libdir/cardsuite/$m.o" ] \
    || { echo "missing from the install: $m archive or object"; exit 1; }
done

echo "-- find_package"
cmake -S "$consumer" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
"$scratch/cmake-build/consumer" "$deck" >"$scratch/out-cmake"
diff -u "$expected" "$scratch/out-cmake"

echo "-- pkg-config"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
cc -std=c17 -Wall -Wextra -Wpedantic -Werror "$consumer/consumer.c" \
  $(pkg-config --cflags --libs cardsuite-battlesim cardsuite-changecalc) -o "$scratch/consumer-pc"
"$scratch/consumer-pc" "$deck" >"$scratch/out-pc"
diff -u "$expected" "$scratch/out-pc"
echo "install tree works with find_package and pkg-config"
