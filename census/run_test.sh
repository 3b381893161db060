#!/usr/bin/env bash
# census/run played, stopped and run again; and the published census checked
# against warplay: its page's tables are those of its results, the shards of
# a census merge into it, and the longest deals of every result and deals
# drawn from each, replayed one by one with --result, end as it says.
#
#   run_test.sh WARPLAY SOURCE_DIR
set -uo pipefail
warplay=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
src=$2
run=$src/census/run
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Writes the result IN to OUT as a stop keeps it: with the member "resume"
# (shard I of N) and its check, the CRC-32 of the document without it; the
# run's last deal set to LAST when given.
kept_as_stopped() {
  /usr/bin/python3 - "$@" <<'PY'
import json, sys, zlib
source, target, i, n = sys.argv[1:5]
with open(source) as f:
    doc = json.load(f)
if len(sys.argv) > 5:
    doc["run"]["last"] = int(sys.argv[5])
doc["resume"] = {"shard": [int(i), int(n)], "streams": [], "resuming": False}
def text(d):
    return json.dumps(d, separators=(",", ":"), sort_keys=True)
doc["resume"]["check"] = zlib.crc32(text(doc).encode())
with open(target, "w") as f:
    f.write(text(doc) + "\n")
PY
}

# ---- Shards played, some lost, played again ----------------------------------

"$warplay" --all-deals --ranks 3 --suits 4 --return pairs --json whole.json --quiet
"$run" --warplay "$warplay" --ranks 3 --suits 4 --shards 12 --out c --parallel 3 \
  -- --return pairs >first.txt 2>first.err || fail "the first run failed: $(cat first.err)"
cmp -s whole.json c.json || fail "12 shards do not merge into the whole run's result"
grep -q '^34650 deals of 12 cards' first.txt || fail "no summary: $(head -3 first.txt)"
# A run that was stopped leaves some shards missing, a temporary behind, and
# a shard that kept the prefix it played under its name: shard 5 of 24 is
# the first half of shard 3 of 12, kept as a stop keeps it (with the member
# "resume" and its check, the CRC-32 of the document without it).
rm c/shard-2.json c/shard-11.json c.json
touch c/.shard-5.json.AbC123
"$warplay" --all-deals --ranks 3 --suits 4 --return pairs --shard 5/24 --json half.json --quiet
kept_as_stopped half.json c/shard-3.json 3 12
rm c/.done-3
"$run" --warplay "$warplay" --ranks 3 --suits 4 --shards 12 --out c -- --return pairs \
  >again.txt 2>again.err || fail "the second run failed: $(cat again.err)"
grep -q "^run: 3 of 12 shards to play (1 to resume)" again.err ||
  fail "not only the missing shards: $(cat again.err)"
[ ! -e c/.shard-5.json.AbC123 ] || fail "a temporary was left"
cmp -s whole.json c.json || fail "the census played again differs"

# The mirrors layout, asked for among warplay's options: its shards say so,
# and merge into the whole run's result.
"$run" --warplay "$warplay" --ranks 3 --suits 4 --shards 5 --out m --parallel 3 \
  -- --return pairs --layout mirrors >m.txt 2>m.err || fail "the mirrors census failed: $(cat m.err)"
cmp -s whole.json m.json || fail "5 shards of the mirrors layout do not merge into the whole run"
grep -q '"layout":"mirrors","longest"' m/shard-2.json && grep -q '"shard":\[2,5\]' m/shard-2.json ||
  fail "a shard of the mirrors layout does not say so: $(head -c 300 m/shard-2.json)"

# Stopped while playing (SIGTERM to its process group, as a time limit
# stops a job), then run again to the end.
setsid "$run" --warplay "$warplay" --ranks 4 --suits 3 --shards 40 --out d --parallel 2 \
  >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ "$(find d -name 'shard-*.json' 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.05
done
kill -TERM -- "-$pid"
wait "$pid" 2>/dev/null
"$run" --warplay "$warplay" --ranks 4 --suits 3 --shards 40 --out d >/dev/null 2>&1 ||
  fail "the census did not finish after a stop"
"$warplay" --all-deals --ranks 4 --suits 3 --json d-whole.json --quiet
cmp -s d-whole.json d.json || fail "the stopped and finished census differs from the whole run"

# A stop that reaches the shards only (a driver started in the background
# ignores SIGINT, and so does its xargs): the driver starts no more shards
# and says it was stopped; run again, it ends with the published census of
# the default rules.
# SIGINT goes to the shards' warplay processes alone, again and again until
# the driver is gone: a shard may end just before its signal comes.
"$run" --warplay "$warplay" --ranks 4 --suits 4 --shards 400 --out f --parallel 2 >/dev/null 2>f.err &
pid=$!
for _ in $(seq 400); do
  kill -0 "$pid" 2>/dev/null || break
  if [ -n "$(find f -name '.done-*' 2>/dev/null)" ]; then
    for shard in $(pgrep -f -- "--json f/shard-"); do
      [ "$(tr '\0' '\n' <"/proc/$shard/cmdline" 2>/dev/null | head -n 1)" = "$warplay" ] &&
        kill -INT "$shard" 2>/dev/null
    done
  fi
  sleep 0.05
done
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "a driver whose shards were stopped exited $status: $(cat f.err)"
[ "$(find f -name '.done-*' | wc -l)" -lt 400 ] || fail "the stopped driver played every shard"

# The shards of census f still playing: warplay processes of its files.
playing() {
  local shard n=0
  for shard in $(pgrep -f -- "--json f/shard-"); do
    [ "$(tr '\0' '\n' <"/proc/$shard/cmdline" 2>/dev/null | head -n 1)" = "$warplay" ] &&
      n=$((n + 1))
  done
  echo "$n"
}
# Stopped by a signal to the driver alone, SIGTERM and then SIGINT (to a
# driver started in the background, as here, which its shell starts with
# SIGINT ignored): it passes the signal on to its shards and exits 143 or
# 130 only once none is left playing, nor a temporary file of theirs.
for signal in TERM INT; do
  before=$(find f -name '.done-*' | wc -l)
  "$run" --warplay "$warplay" --ranks 4 --suits 4 --shards 400 --out f --parallel 2 \
    >/dev/null 2>f.err &
  pid=$!
  for _ in $(seq 400); do
    [ "$(find f -name '.done-*' | wc -l)" -ge $((before + 2)) ] && break
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  want=$([ "$signal" = TERM ] && echo 143 || echo 130)
  [ "$status" -eq "$want" ] || fail "a driver sent SIG$signal exited $status: $(cat f.err)"
  left=$(playing)
  [ "$left" -eq 0 ] || fail "a driver sent SIG$signal exited with $left shards still playing"
  [ -z "$(find f -name '.shard-*')" ] || fail "a driver sent SIG$signal left a shard's temporary"
done
"$run" --warplay "$warplay" --ranks 4 --suits 4 --shards 400 --out f >/dev/null 2>&1 ||
  fail "the census did not finish after its shards were stopped"
cmp -s "$src/docs/census/4x4/w3-loser-first-play-all.json" f.json ||
  fail "the census whose shards were stopped differs from the published one"

# The usage, when asked for, goes to standard output with status 0; a
# usage error puts it on standard error with status 2. So for the census
# page's table maker.
for tool in "$run" "/usr/bin/python3 $src/docs/census/make_table.py"; do
  # shellcheck disable=SC2086 # the interpreter and the script are two words
  $tool --help >help.out 2>help.err
  status=$?
  { [ "$status" -eq 0 ] && [ -s help.out ] && [ ! -s help.err ] && grep -q -- '--check\|--shards' help.out; } ||
    fail "$tool --help: status $status, $(wc -l <help.out) lines out, stderr '$(cat help.err)'"
  # shellcheck disable=SC2086
  $tool --no-such-option >help.out 2>help.err
  status=$?
  { [ "$status" -eq 2 ] && [ ! -s help.out ] && grep -q -- '--check\|--shards' help.err; } ||
    fail "$tool with a bad option: status $status, stdout '$(cat help.out)'"
done

# Bad options are refused before anything is made.
"$run" --warplay "$warplay" --ranks 3 --suits 4 --shards 4 --out e -- --return sideways \
  >/dev/null 2>bad.err && fail "a bad rule option was accepted"
grep -q "sideways" bad.err || fail "no message for a bad rule: $(cat bad.err)"
[ -z "$(find e -name 'shard-*' 2>/dev/null)" ] || fail "a refused census played shards"

# ---- The atlas played, cut short and finished --------------------------------

# Two decks of the atlas played into a fresh folder, one of their results
# cut short as a stop keeps it (the first 40 of the 90 deals of 3 x 2 as a
# result of all 90, with the member "resume"), and a killed warplay's temporary left behind: the
# atlas finishes the one, removes the other, and ends with the published
# results; run again, it plays nothing.
atlas=$src/census/atlas
mkdir -p a/3x2
"$warplay" --all-deals --ranks 3 --suits 2 --war-cards 2 --return pairs --short discard \
  --deals 40 --json part.json --quiet
kept_as_stopped part.json a/3x2/w2-pairs-discard.json 1 1 90
touch a/3x2/.w1-pairs-loses.json.vm.1.AbC123
"$atlas" --warplay "$warplay" --out a --decks '3x2 2x3' --jobs 2 2>atlas.err ||
  fail "the atlas of 2 x 3 and 3 x 2 failed: $(cat atlas.err)"
grep -qx 'atlas: 72 results played' atlas.err || fail "not 72 results played: $(cat atlas.err)"
[ "$(find a -type f | wc -l)" -eq 72 ] || fail "the atlas left files other than its results"
for deck in 2x3 3x2; do
  for file in "$src/docs/census/$deck"/w*.json; do
    cmp -s "$file" "a/$deck/$(basename "$file")" || fail "$deck/$(basename "$file") differs"
  done
done
# Run again, with one result kept compressed (as the page keeps a deck's
# too large results), it plays nothing and leaves that one as it is.
xz a/2x3/w1-pairs-loses.json
"$atlas" --warplay "$warplay" --out a --decks '3x2 2x3' 2>atlas.err ||
  fail "the atlas played again failed: $(cat atlas.err)"
grep -qx 'atlas: 0 results played' atlas.err || fail "whole results played again: $(cat atlas.err)"
{ [ ! -e a/2x3/w1-pairs-loses.json ] &&
  xz -dc a/2x3/w1-pairs-loses.json.xz | cmp -s - "$src/docs/census/2x3/w1-pairs-loses.json"; } ||
  fail "the atlas did not leave a compressed result as it was"
"$atlas" --warplay "$warplay" --out a --decks '3x2 2x17' 2>atlas.err
status=$?
{ [ "$status" -eq 2 ] && grep -q "not '2x17'" atlas.err; } ||
  fail "a deck out of the atlas: status $status, '$(cat atlas.err)'"

# A stop sent to the atlas alone (as a scheduler sends it) reaches the
# warplay it waits for, which keeps what it played; the atlas then ends
# with 130 and plays nothing more. The warplay here is a stand-in that
# notes the signal it got. (The atlas starts with the default action for
# SIGINT, which a shell's background commands would ignore.)
cat >stand-in <<'SH'
#!/usr/bin/env bash
trap 'echo "$$ TERM" >>signals; kill "$sleeper"; exit 143' TERM
trap 'echo "$$ INT" >>signals; kill "$sleeper"; exit 130' INT
echo "$$" >>started
sleep 30 &
sleeper=$!
wait
SH
chmod +x stand-in
for signal in TERM INT; do
  rm -rf s started signals
  env --default-signal=INT "$atlas" --warplay ./stand-in --out s --decks 2x2 2>atlas.err &
  pid=$!
  for _ in $(seq 100); do [ -s started ] && break; sleep 0.1; done
  [ -s started ] || fail "the atlas started no warplay"
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 130 ] || fail "the atlas stopped by SIG$signal ended with $status: $(cat atlas.err)"
  [ "$(cat signals 2>/dev/null)" = "$(cat started) $signal" ] ||
    fail "SIG$signal did not reach the atlas's warplay (started $(cat started), got '$(cat signals 2>/dev/null)')"
  [ "$(wc -l <started)" -eq 1 ] || fail "the atlas went on after SIG$signal"
  grep -q 'atlas: stopped' atlas.err || fail "the atlas did not say it stopped: $(cat atlas.err)"
done

# ---- The published census -----------------------------------------------------

/usr/bin/python3 "$src/docs/census/make_table.py" --check || fail "the census page's table"

# A census kept as shards: shard-I.json is the I-th range of the deck's
# order, and once all are there, their merge is the published census
# (NAME.json beside the folder NAME/) and NAME.svg its plot; until then they
# merge as a part.
for dir in "$src"/docs/census/*/; do
  name=$(basename "$dir")
  [ -e "$dir/shard-1.json" ] || continue
  whole=0
  [ -e "$src/docs/census/$name.json" ] && whole=1
  # In the order of the ranges, the shards' numbers rise (one by one once
  # every shard is there), and each is one range.
  jq -r '[input_filename, (.covered | length), .covered[0][0]] | @tsv' "$dir"/shard-*.json |
    sort -t $'\t' -k3,3n | awk -F'\t' -v whole="$whole" '
      { sub(".*/shard-", "", $1); i = $1 + 0
        if ($2 != 1 || i <= last || (whole && i != NR)) bad = bad " shard-" $1; last = i }
      END { if (bad != "") { print "not the ranges of their names:" bad; exit 1 } }' >order.txt ||
    fail "$name: $(cat order.txt)"
  if [ "$whole" -eq 1 ]; then
    "$warplay" merge "$dir"/shard-*.json --json merged.json --plot merged.svg --quiet ||
      fail "$name: the shards do not merge"
    cmp -s merged.json "$src/docs/census/$name.json" ||
      fail "$name: the merged shards differ from $name.json"
    cmp -s merged.svg "$src/docs/census/$name.svg" ||
      fail "$name: $name.svg is not the plot of the merged shards"
    jq -e '.covered == [[1, .run.last]]' "$src/docs/census/$name.json" >/dev/null ||
      fail "$name.json does not cover every deal"
  else
    "$warplay" merge --partial "$dir"/shard-*.json --json merged.json --quiet ||
      fail "$name: the shards played so far do not merge"
  fi
done

# The published results whose deals are replayed below: every JSON of the
# censuses (4x4/, the shards and their merges) and, of the atlas's other
# decks (RxS/wW-ORDER-SHORT.json but 4x4/, some thousand results), 12 drawn
# at random, so that the replays stay within a few seconds.
atlas='/[0-9]+x[0-9]+/w[^/]*\.json$'
published() {
  find "$src/docs/census" -name '*.json' | grep -Ev "$atlas" | sort
  find "$src/docs/census/4x4" -name '*.json' | sort
  find "$src/docs/census" -name '*.json' | grep -E "$atlas" | grep -v '/4x4/' | sort |
    awk 'BEGIN { srand(21) } { print rand() "\t" $0 }' | sort | head -n 12 | cut -f 2
}
/usr/bin/python3 - "$src/docs/census" <<'PY' || fail "the atlas's results are not those of their names"
import json, lzma, pathlib, re, sys
# A deck whose results are too large to keep as they are keeps them with xz.
for path in sorted(pathlib.Path(sys.argv[1]).glob("*x*/w*.json*")):
    m = re.fullmatch(r"(\d+)x(\d+)", path.parent.name)
    n = re.fullmatch(r"w(\d)-(loser-first|winner-first|pairs)-(play-all|discard|loses)\.json(\.xz)?",
                     path.name)
    if not (m and n):
        continue
    text = lzma.decompress(path.read_bytes()).decode() if n[4] else path.read_text()
    run = json.loads(text)["run"]
    rules = run["rules"]
    if (run["deck_options"] != f"--ranks {m[1]} --suits {m[2]}" or
            (str(rules["war_cards"]), rules["return"], rules["short"]) != n.groups()[:3]):
        sys.exit(f"{path}: a result of {run['deck_options']} under {rules}")
PY

# The line warplay --result ends a game with: OUTCOME BATTLES WARS PERIOD.
result_line() {
  case $1 in
    player1) echo "P1 wins $2 battles $3 wars" ;;
    player2) echo "P2 wins $2 battles $3 wars" ;;
    drawn) echo "Draw after $2 battles $3 wars: both hands are empty" ;;
    never_ending) echo "Draw after $2 battles $3 wars: the game repeats every $4 battles" ;;
    *) echo "?" ;;
  esac
}

# The longest deals of a published result (not of each shard: a census's
# are those of its merge), replayed one by one: warplay --result with the
# result's rules on a deck file of the deal's faces.
replayed=0
while IFS= read -r json; do
  rules=$(jq -r '.run.rules | "--war-cards \(.war_cards) --return \(.return) --short \(.short)"' "$json")
  while IFS=$'\t' read -r number faces battles wars outcome; do
    deck=$(for f in $faces; do printf '%sX ' "$f"; done)
    printf '%s\n' "$deck" >deal.deck
    # shellcheck disable=SC2086
    line=$("$warplay" --result $rules deal.deck)
    want=$(result_line "$outcome" "$battles" "$wars" "")
    [ "$line" = "$want" ] || fail "$json: deal $number replays as '$line', listed as '$want'"
    replayed=$((replayed + 1))
  done < <(jq -r '.longest_games[] | [.number, (.faces | map(tostring) | join(" ")), .battles,
                                      .wars, .outcome] | @tsv' "$json")
done < <(published | grep -v '/shard-[^/]*$')
[ "$replayed" -ge 36 ] || fail "only $replayed longest deals replayed"

# Deals drawn at random from every published result, each played alone
# (--all-deals --first K --deals 1) and replayed with --result: the two
# agree, and the result holds what the deal did: its battles and wars in the
# histograms, or its cycle in the catalogue.
RANDOM=21
sampled=0
while IFS= read -r json; do
  rules=$(jq -r '.run.rules | "--war-cards \(.war_cards) --return \(.return) --short \(.short)"' "$json")
  deck=$(jq -r '.run.deck_options' "$json")
  while IFS=$'\t' read -r first last; do
    for _ in 1 2; do
      number=$((first + ((RANDOM << 30 | RANDOM << 15 | RANDOM) % (last - first + 1))))
      # shellcheck disable=SC2086 # the options are words, split on purpose
      "$warplay" --all-deals $deck $rules --first "$number" --deals 1 --records one.csv \
        --json one.json --quiet || { fail "$json: deal $number does not play"; continue; }
      IFS=, read -r _ faces winner battles wars period < <(tail -n 1 one.csv)
      # shellcheck disable=SC2086 # one word a face
      printf '%sX ' $faces >deal.deck
      # shellcheck disable=SC2086
      line=$("$warplay" --result $rules deal.deck)
      want=$(result_line "$winner" "$battles" "$wars" "$period")
      [ "$line" = "$want" ] || fail "$json: deal $number replays as '$line', played alone as '$want'"
      if [ "$winner" = never_ending ]; then
        jq -e --slurpfile one one.json \
          '[.cycles[] | del(.games)] | index([$one[0].cycles[0] | del(.games)]) != null' "$json" \
          >/dev/null || fail "$json: the cycle of deal $number is not in its catalogue"
      else
        jq -e --argjson b "$battles" --argjson w "$wars" \
          '([.battles.counts[] | select(.[0] == $b)] | length == 1) and
           ([.wars.counts[] | select(.[0] == $w)] | length == 1) and .longest.battles >= $b' \
          "$json" >/dev/null || fail "$json: deal $number ($battles battles) is not in its counts"
      fi
      sampled=$((sampled + 1))
    done
  done < <(jq -r '.covered[] | @tsv' "$json")
done < <(published)
[ "$sampled" -ge 72 ] || fail "only $sampled sampled deals replayed"

if [ "$failures" -ne 0 ]; then
  echo "census.run: $failures failures" >&2
  exit 1
fi
echo "census.run: shards played, stopped and finished; $replayed longest and $sampled sampled" \
  "published deals replayed"
