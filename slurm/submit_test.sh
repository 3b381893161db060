#!/usr/bin/env bash
# submit_test.sh: slurm/submit's checks and its calls of sbatch, without a
# cluster. sbatch and scancel are replaced by scripts that record their
# arguments, and warplay by one that only answers --help, so that this runs
# anywhere; cluster_test.sh runs submit against a real cluster.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
submit=$here/submit
tmp=$(mktemp -d "${TMPDIR:-/tmp}/submit-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" "$tmp/calls"

# sbatch: writes its arguments, one per line, to calls/N and answers with
# the Nth word of $SBATCH_REPLIES ("fail" exits 1 instead).
cat >"$tmp/bin/sbatch" <<'EOF'
#!/usr/bin/env bash
n=$(($(ls "$CALLS" | grep -c '^sbatch') + 1))
printf '%s\n' "$@" >"$CALLS/sbatch-$n"
read -ra replies <<<"$SBATCH_REPLIES"
reply=${replies[n - 1]:-fail}
[ "$reply" != fail ] || { echo "sbatch: error: refused" >&2; exit 1; }
echo "$reply"
EOF
cat >"$tmp/bin/scancel" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$CALLS/scancel"
EOF
printf '#!/bin/sh\necho "  --shard I/N  --json FILE"\n' >"$tmp/bin/warplay"
printf '#!/bin/sh\necho "  --games N"\n' >"$tmp/old-warplay"
chmod +x "$tmp/bin/"* "$tmp/old-warplay"
export PATH=$tmp/bin:$PATH CALLS=$tmp/calls SBATCH_REPLIES="41;wartest 42"

failures=0 passes=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs submit in $tmp/cwd with fresh call records; sets status, out, err.
run_submit() {
  rm -rf "$tmp/calls"/* "$tmp/cwd"
  mkdir -p "$tmp/cwd"
  status=0
  (cd "$tmp/cwd" && "$submit" "$@") >"$tmp/out" 2>"$tmp/err" || status=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}

mkdir -p "$tmp/full"
touch "$tmp/full/old-summary.txt" "$tmp/a-file"

# Refused command lines: status 2, the reason on standard error, nothing
# submitted and no out directory made.
# Each case: the words of the command line | a piece of the message.
refusals=(
  "|--shards is required"
  "--shards 4|--out is required"
  "--shards|--shards needs a value"
  "--shards 0 --out o|from 1 to 1000000, not '0'"
  "--shards 08 --out o|not '08'"
  "--shards 1000001 --out o|not '1000001'"
  "--shards -3 --out o|not '-3'"
  "--shards 2x --out o|not '2x'"
  "--shards 2 --out o --cpus-per-task 0|--cpus-per-task needs a whole number"
  "--shards 2 --out o --games 5|unknown option '--games' (warplay's own arguments go after --)"
  "--shards 2 --out a\\b|cannot hold a backslash"
  "--shards 2 --out $tmp/full|is not empty"
  "--shards 2 --out $tmp/a-file|exists and is not a directory"
  "--shards 2 --out o --warplay $tmp/nowhere|is not an executable file"
  "--shards 2 --out o --warplay $tmp/old-warplay|has no --shard option"
  "--shards 2 --out o -- --games 5 --shard 1/2|--shard is set by submit"
  "--shards 2 --out o -- --json=x.json --games 5|--json=x.json is set by submit"
  "--shards 2 --out o -- merge a.json|not 'warplay merge'"
)
for case in "${refusals[@]}"; do
  read -ra words <<<"${case%%|*}"
  want=${case#*|}
  run_submit "${words[@]}"
  if [ "$status" -ne 2 ] || [[ $err != *"$want"* ]] || [ -n "$out" ]; then
    fail "submit ${case%%|*}: status $status, stdout '$out', stderr '$err'; wanted 2 and '$want'"
  elif [ -n "$(ls "$tmp/calls")" ] || [ -e "$tmp/cwd/o" ]; then
    fail "submit ${case%%|*}: refused, but submitted or made its out directory"
  else
    passes=$((passes + 1))
  fi
done

# The calls of sbatch, one argument per line.
expect_calls() {
  local what=$1 n=$2 want=$3 got
  got=$(cat "$tmp/calls/sbatch-$n" 2>/dev/null || echo "(no call $n)")
  if [ "$got" != "$want" ]; then
    fail "$what: sbatch call $n differs"
    diff <(echo "$want") <(echo "$got") || true
  else
    passes=$((passes + 1))
  fi
}

# A run submitted: relative paths made absolute, '%' doubled for sbatch's
# --output, and every warplay argument passed on whole, the empty one too.
run_submit --shards=3 --out 'runs/50% of ;it' --warplay ../bin/warplay --cpus-per-task 2 -- \
  --games 900 --seed '5; rm -rf /' '' 'two words'
dir="$tmp/cwd/runs/50% of ;it"
expect_calls "a run" 1 "--parsable
--job-name=warplay-shard
--array=1-3
--output=$tmp/cwd/runs/50%% of ;it/logs/shard-%a.log
--cpus-per-task=2
$here/shard.sbatch
$tmp/bin/warplay
3
$dir
--games
900
--seed
5; rm -rf /

two words"
expect_calls "a run" 2 "--parsable
--job-name=warplay-merge
--dependency=afterok:41
--kill-on-invalid-dep=yes
--output=$tmp/cwd/runs/50%% of ;it/logs/merge.log
$here/merge.sbatch
$tmp/bin/warplay
3
$dir"
if [ "$status" -ne 0 ] || [[ $out != "array job 41: "*$'\n'"merge job 42: "*"$dir/summary.txt"* ]] || [ ! -d "$dir/logs" ]; then
  fail "a run: status $status, stdout '$out', stderr '$err'"
else
  passes=$((passes + 1))
fi

# sbatch refusing, or answering no job id: status 1, and an array job that
# was submitted is cancelled when its merge job cannot be.
# Each case: sbatch's replies | the calls expected | scancel's argument.
failures_of_sbatch=(
  "fail|1|"
  "41 fail|2|41"
  "Submitted|1|"
  "41 x42|2|41"
)
for case in "${failures_of_sbatch[@]}"; do
  IFS='|' read -r replies calls cancelled <<<"$case"
  SBATCH_REPLIES=$replies run_submit --shards 2 --out o -- --games 10
  got_calls=$(find "$tmp/calls" -name 'sbatch-*' | wc -l)
  got_cancelled=$(cat "$tmp/calls/scancel" 2>/dev/null || true)
  if [ "$status" -ne 1 ] || [ -n "$out" ] || [ "$got_calls" -ne "$calls" ] || [ "$got_cancelled" != "$cancelled" ]; then
    fail "sbatch replying '$replies': status $status, $got_calls calls, scancel '$got_cancelled', stdout '$out'"
  else
    passes=$((passes + 1))
  fi
done

echo "submit: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
