#!/usr/bin/env bash
# warplay's outputs as a pipeline reads them: the README's piped examples and
# every example of the manual as written, pandas, jq and an XML parser on
# standard output, files that are whole or absent, one file for one role,
# bounded inputs.
#
#   pipelines_test.sh WARPLAY SOURCE_DIR
set -uo pipefail

warplay=$1
src=$2
bin=$(cd "$(dirname "$warplay")" && pwd)
# Debian's python3, which has pandas, ahead of any other on PATH.
export PATH="$bin:/usr/bin:/bin"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# A python3 first on PATH without pandas, as a version manager's may be:
# the examples must name Debian's /usr/bin/python3 where they need it.
mkdir shims
printf '#!/bin/sh\necho "python3: not the python3 of the examples" >&2\nexit 1\n' >shims/python3
chmod +x shims/python3
shimmed_path="$scratch/shims:$PATH"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS COMMAND...: runs the command and checks its exit status.
expect() {
  local want=$1
  shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "$* exited $got, not $want: $(head -c 300 err.txt)"
}

# ---- The examples of the README that pipe an output --------------------------

examples=()
while IFS= read -r line; do examples+=("$line"); done < <(
  awk '/^```sh/ { inside = 1; next } /^```/ { inside = 0 } inside && /^warplay / && /\|/' \
    "$src/README.md"
)
[ "${#examples[@]}" -ge 4 ] || fail "only ${#examples[@]} piped examples found"
for example in "${examples[@]}"; do
  PATH=$shimmed_path bash -o pipefail -c "$example" >example.out 2>example.err ||
    fail "example failed: $example: $(head -c 300 example.err)"
done

# ---- Every example of the manual, in order, in a folder of their own ---------

mkdir manual
manual=()
while IFS= read -r line; do manual+=("$line"); done < <(
  sed -n '/^\.SH EXAMPLES/,/^\.SH SEE/p' "$src/man/warplay.1" | sed -n '/^\.nf/,/^\.fi/p' |
    grep -v '^\.' | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g"
)
[ "${#manual[@]}" -ge 8 ] || fail "only ${#manual[@]} examples found in the manual"
for example in "${manual[@]}"; do
  (cd manual && PATH=$shimmed_path bash -o pipefail -c "$example") >example.out 2>example.err ||
    fail "the manual's example failed: $example: $(head -c 300 example.err)"
done
# What they say they make: the merge of the shards is the whole run, and the
# run under pairs played the same decks (game 1's replayed on its own).
warplay --games 100000 --json - --quiet | cmp -s - manual/whole.json ||
  fail "the manual's merged shards are not warplay --games 100000"
cmp -s <(cut -d, -f2 manual/games.csv) <(cut -d, -f2 manual/pairs.csv) ||
  fail "the runs of the manual differ in their seeds"
seed=$(sed -n 2p manual/pairs.csv | cut -d, -f2)
replayed=$(warplay --result --return pairs <(warplay --seed "$seed" --print-deck))
[[ $replayed == *" $(sed -n 2p manual/pairs.csv | cut -d, -f4) battles "* ]] ||
  fail "game 1 under pairs is not the deck of its seed: $replayed"
[ "$(wc -l <manual/big.deck)" -eq 12 ] && [ "$(wc -w <manual/big.deck)" -eq 156 ] ||
  fail "big.deck is not three decks"

# The README's JSON example is what warplay writes (its program line aside).
awk '/^```json/ { inside = 1; next } /^```/ { inside = 0 } inside' "$src/README.md" >readme.json
cmp -s <(jq -S 'del(.program)' readme.json) \
  <(warplay --all-deals --ranks 2 --suits 2 --json - --quiet | jq -S 'del(.program)') ||
  fail "the README's JSON example is not warplay --all-deals --ranks 2 --suits 2 --json -"

# ---- What each reader gets --------------------------------------------------

# pandas: exactly one row a game, the documented column types, and the
# outcome words alone in the winner column.
warplay --games 1000 --seed 7 --records - 2>summary.txt | python3 -c '
import sys, pandas
frame = pandas.read_csv(sys.stdin)
assert len(frame) == 1000, len(frame)
assert list(frame.columns) == ["game", "seed", "winner", "battles", "wars", "period"]
assert str(frame.game.dtype) == "int64" and str(frame.battles.dtype) == "int64", frame.dtypes
assert str(frame.seed.dtype) in ("int64", "uint64"), frame.dtypes
assert set(frame.winner) <= {"player1", "player2", "drawn", "never_ending", "unfinished"}
assert str(frame.period.dtype) == "float64" and frame.period.isna().all(), frame.dtypes
' || fail "pandas did not read the records as documented"
grep -q '^1000 games from seed 7$' summary.txt || fail "the summary is not on standard error"

# Every deal of 4 ranks x 4 suits has never-ending deals and no drawn ones;
# the winner column tells them apart from a drawn game.
warplay --all-deals --ranks 3 --suits 4 --quiet --records - >deals.csv
[ "$(grep -c ',never_ending,' deals.csv)" -eq 158 ] || fail "never-ending deals are not named"
[ "$(grep -c ',drawn,' deals.csv)" -eq 0 ] || fail "drawn deals where none are"

# jq: the document parses, and a seed above 2^53 comes through exactly.
warplay --games 10 --seed 18446744073709551615 --json - --quiet >run.json
[ "$(jq -r .run.seed run.json)" = 18446744073709551615 ] || fail "the run's seed is not exact in jq"
seed=$(jq -r .longest.seed run.json)
grep -q "longest game: warplay --seed $seed\$" <(warplay --games 10 --seed 18446744073709551615) ||
  fail "the longest game's seed $seed is not the summary's"
warplay --all-deals --ranks 2 --suits 2 --json - --quiet | jq -e '.longest | has("seed") | not' \
  >/dev/null || fail "a deal has a seed in the JSON"

# An XML parser: the plot is well-formed SVG; its title names the rules, and
# its axis what it leaves out.
warplay --games 200 --plot - --quiet | xmllint --noout - || fail "the plot is not well-formed"
warplay --all-deals --ranks 3 --suits 3 --war-cards 2 --plot - --quiet >plot.svg
grep -q '>1680 deals of 9 cards (--ranks 3 --suits 3), rules: --war-cards 2<' plot.svg ||
  fail "the plot's title does not name the rules"
grep -q '>battles per deal that ends (789 deals that do not end left out)<' plot.svg ||
  fail "the plot's axis does not say what it leaves out"

# ---- Files that are whole or absent ------------------------------------------

# A path that cannot be made is refused before any game.
expect 2 timeout 20 warplay --games 1000000000 --json no/such/folder/x.json
[ ! -s out.txt ] || fail "a refused run printed a summary"
grep -q "cannot write 'no/such/folder/x.json'" err.txt || fail "no message for a bad path"

# A run killed by SIGKILL leaves no file at a final name, and the one that was
# there before.
echo old >kept.csv
warplay --games 1000000000 --jobs 1 --records kept.csv --json new.json >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ -n "$(find . -maxdepth 1 -name '.kept.csv.*' -size +100k)" ] && break
  sleep 0.05
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ "$(cat kept.csv)" = old ] || fail "a killed run replaced kept.csv"
[ ! -e new.json ] || fail "a killed run left new.json"
rm -f .kept.csv.* .new.json.*

# ---- One file, one role; refusals before anything is made --------------------

mkdir out
warplay --all-deals --ranks 2 --suits 2 --json c1.json --quiet
ln -s c1.json link.json
ln c1.json hard.json
cp c1.json before.json
echo '2C 3C 2D 3D' >dk
for args in "--records out/x.csv --json out/./x.csv" \
  "--records c1.json --json link.json" \
  "--records hard.json --json c1.json" \
  "--deck dk --records dk"; do
  # shellcheck disable=SC2086
  expect 2 warplay --all-deals --ranks 2 --suits 2 $args
  [ ! -e out/x.csv ] || fail "$args made out/x.csv"
done
cmp -s dk <(echo '2C 3C 2D 3D') || fail "the deck was overwritten"
expect 2 warplay merge c1.json --json c1.json
expect 2 warplay merge c1.json --json hard.json
cmp -s c1.json before.json || fail "merge overwrote its input"
echo precious >prec.csv
expect 2 warplay --all-deals --ranks 13 --suits 4 --records prec.csv
[ "$(cat prec.csv)" = precious ] || fail "a refused run emptied prec.csv"

# ---- Bounded and empty inputs ------------------------------------------------

# 300 MiB of zero bytes, more than the bound, as a deck and as a result to
# merge (the same as /dev/zero to a reader with a bound, and finite for one
# without).
zeros() { head -c 300M /dev/zero; }
expect 2 timeout 60 warplay --result - < <(zeros)
grep -q "larger than 256 MiB" err.txt || fail "zero bytes as a deck: $(cat err.txt)"
expect 2 timeout 60 warplay merge c1.json - < <(zeros)
grep -q "larger than 256 MiB" err.txt || fail "zero bytes as a result: $(cat err.txt)"
: >empty.deck
for args in "--result empty.deck" "--games 5 --deck empty.deck" \
  "--all-deals --deck empty.deck"; do
  # shellcheck disable=SC2086
  expect 2 warplay $args
  grep -q "the deck has no cards" err.txt || fail "$args: $(cat err.txt)"
done

# ---- merge --partial, and merge stopped by a signal --------------------------

warplay --games 30 --shard 1/3 --json s1.json --quiet
warplay --games 30 --shard 3/3 --json s3.json --quiet
expect 2 warplay merge s1.json s3.json
expect 0 warplay merge --partial s1.json s3.json --json partial.json
grep -q '^partial: games 11 to 20 missing$' out.txt || fail "merge --partial: $(cat out.txt)"
[ "$(jq .partial partial.json)" = true ] || fail "the partial result is not marked"

# merge reads its second input from a FIFO, so it is still reading when the
# signal comes; it then finishes reading but puts nothing in place.
mkfifo slow.json
echo old >merged.json
warplay merge --partial s1.json slow.json --json merged.json >/dev/null 2>&1 &
pid=$!
sleep 0.3
kill -INT "$pid"
cat s3.json >slow.json
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "merge stopped by SIGINT exited $status"
[ "$(cat merged.json)" = old ] || fail "an interrupted merge replaced its output"

# ---- compare: its JSON and plot on standard output, and a stop -------------

warplay --games 200 --seed 3 --war-cards 2 --records w2.csv --quiet
warplay --games 200 --seed 3 --records w3.csv --quiet
warplay compare w2.csv w3.csv --json - --quiet |
  jq -e '.paired and (.measures | keys | length == 6) and (.measures.battles_mean.ci95 | length == 2)' \
    >/dev/null || fail "compare --json - is not the comparison"
warplay compare w2.csv w3.csv --plot - --quiet | xmllint --noout - || fail "compare --plot - is not XML"

# compare reads B from a FIFO, so it is still reading when the signal
# comes; it then stops, and puts nothing in place.
mkfifo slow.csv
echo old >compared.json
warplay compare w2.csv slow.csv --json compared.json >/dev/null 2>&1 &
pid=$!
sleep 0.3
kill -INT "$pid"
cat w3.csv >slow.csv
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "compare stopped by SIGINT exited $status"
[ "$(cat compared.json)" = old ] || fail "an interrupted compare replaced its output"

if [ "$failures" -ne 0 ]; then
  echo "warplay.pipelines: $failures failures" >&2
  exit 1
fi
echo "warplay.pipelines: ${#examples[@]} examples of the README, ${#manual[@]} of the manual and every check passed"
