#!/usr/bin/env bash
# submit_test.sh WARPLAY BUILD_DIR: slurm/submit's checks, its calls of
# sbatch and the two job scripts, without a cluster. sbatch and scancel are
# replaced by scripts that record their arguments; warplay is the real one,
# whose --check submit runs. The recorded jobs are then run here by hand,
# task by task, and their results compared with one warplay process. Last,
# submit is installed from BUILD_DIR into a scratch prefix and run from
# there. cluster_test.sh runs submit against a real cluster.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 WARPLAY BUILD_DIR" >&2; exit 2; }
warplay=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
submit=$here/submit
tmp=$(mktemp -d "${TMPDIR:-/tmp}/submit-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" "$tmp/calls" "$tmp/decks"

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
# warplay on PATH is the real one; the others list an option table that
# lacks --shard or --check, or pass every check.
ln -s "$warplay" "$tmp/bin/warplay"
printf '#!/bin/sh\nprintf -- "--games\\tN\\tcount\\tgames\\t-\\n--check\\t-\\tflag\\tgames\\t-\\n"\n' >"$tmp/no-shard-warplay"
printf '#!/bin/sh\nprintf -- "--games\\tN\\tcount\\tgames\\t-\\n--shard\\tI/N\\tshard\\tgames\\t-\\n"\n' >"$tmp/no-check-warplay"
cat >"$tmp/lenient-warplay" <<EOF
#!/bin/sh
[ "\$1" != --check ] || exit 0
exec "$warplay" "\$@"
EOF
chmod +x "$tmp/bin/"* "$tmp/no-shard-warplay" "$tmp/no-check-warplay" "$tmp/lenient-warplay"
export PATH=$tmp/bin:$PATH CALLS=$tmp/calls SBATCH_REPLIES="41;wartest 42"

# Decks, one with a name that a shell would take apart.
odd_deck='deck of 6; touch x'
echo '4C 2C 3C 3D 4D 2D' >"$tmp/decks/$odd_deck"
"$warplay" --print-deck --seed 3 >"$tmp/decks/full.deck"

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

# A refused submission: status 2, the reason on standard error, nothing
# submitted, no out directory made and no file 'x' made anywhere.
expect_refused() {
  local what=$1 want=$2
  if [ "$status" -ne 2 ] || [[ $err != *"$want"* ]] || [ -n "$out" ]; then
    fail "submit $what: status $status, stdout '$out', stderr '$err'; wanted 2 and '$want'"
  elif [ -n "$(ls "$tmp/calls")" ] || [ -e "$tmp/cwd/o" ]; then
    fail "submit $what: refused, but submitted or made its out directory"
  elif [ -n "$(find "$tmp" -name x -print -quit)" ]; then
    fail "submit $what: a file 'x' was made: an argument went through a shell"
  else
    passes=$((passes + 1))
  fi
}

mkdir -p "$tmp/full" "$tmp/done/logs" "$tmp/other/logs"
touch "$tmp/full/old-summary.txt" "$tmp/a-file" "$tmp/done/summary.txt"
# The folder of a run whose shard 1 stopped, for a resume of another run.
"$warplay" --games 10 --seed 1 --shard 1/2 --json "$tmp/other/shard-1.json" >/dev/null

# Command lines that submit refuses by itself.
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
  "--resume --shards 2 --out $tmp/full|--resume: '$tmp/full' holds no run of submit"
  "--resume --shards 2 --out $tmp/done|--resume: the run in '$tmp/done' is complete"
  "--resume --shards 2 --out $tmp/other -- --games 10 --seed 2|is not of this run"
  "--shards 2 --out o --warplay $tmp/nowhere|is not an executable file"
  "--shards 2 --out o --warplay $tmp/no-shard-warplay|no --shard or --check"
  "--shards 2 --out o --warplay $tmp/no-check-warplay|no --shard or --check"
  "--shards 2 --out o -- --games 5 --shard 1/2|--shard is set by submit"
  "--shards 2 --out o -- --json=x.json --games 5|--json is set by submit"
  "--shards 2 --out o -- merge a.json|not 'warplay merge'"
  "--shards 2 --out o -- --games 5 --check|submit runs the check itself"
  "--shards 2 --out o -- --games 5 --help|submit runs the check itself"
  "--shards 2 --out o -- --games 5 --records -|--records -: a job's standard output is its Slurm log"
  "--shards 2 --out o -- --games 5 --plot=-p.svg|write ./-p.svg"
  "--shards 2 --out o -- --games 5 --deck -|--deck - would be the job's standard input"
  "--shards 2 --out o -- --games 5 -|a deck file '-'"
  "--shards 2 --out o -- --games 5 --records a.csv --records=b.csv|--records is given more than once"
  "--shards 2 --out o -- --games 5 --records r --plot ./r|--records and --plot cannot be the same file"
  "--shards 2 --out o -- --games 5 --log nowhere/l.txt|there is no folder '$tmp/cwd/nowhere'"
  "--shards 2 --out o -- --games 5 --plot $tmp|it is a directory"
  "--shards 2 --out o -- --games 5 --records o|is the run's folder"
  "--shards 2 --out o -- --games 5 --records o/|needs a file name"
  "--shards 2 --out o -- --games 5 --log o/merged.json|a name that submit gives a file of its own"
  "--shards 2 --out o -- --games 5 --records o/records-2.csv|a name that submit gives a file of its own"
  "--shards 2 --out o -- --games 5 --records o/logs|a name that submit gives a file of its own"
  "--shards 2 --out o -- --games 5 --deck $tmp/decks/full.deck --plot $tmp/decks/full.deck|is the deck file '$tmp/decks/full.deck', which the shards read"
  "--shards 2 --out o -- --games 5 --deck=../decks/full.deck --records $tmp/decks/../decks/full.deck|is the deck file '$tmp/decks/full.deck'"
)
for case in "${refusals[@]}"; do
  read -ra words <<<"${case%%|*}"
  run_submit "${words[@]}"
  expect_refused "${case%%|*}" "${case#*|}"
done

# Runs that warplay's --check refuses: its own message, exit status 2.
# Each case: warplay's arguments, split at ',' | a piece of the message.
checked=(
  "--gmaes,100|warplay: unknown option '--gmaes'"
  "--games,100,--seed,1; touch x|warplay: --seed: '1; touch x' is not a whole number"
  "--games,0|warplay: --games: '0' is too small"
  "--games,10,--war-cards,x|warplay: --war-cards: 'x' is not a whole number"
  "|warplay: --shard requires --games or --all-deals"
  "--seed,5|warplay: --shard requires --games or --all-deals"
  "--games,10,--deck,$tmp/decks/nowhere.deck|warplay: cannot read '$tmp/decks/nowhere.deck'"
  "--games,10,--deck,../decks|warplay: cannot read '$tmp/decks': Is a directory"
  "--games,10,$tmp/decks/full.deck|warplay: --games cannot be used with deck files"
  "--all-deals,--ranks,13|warplay: --all-deals: the deck has more than 2^64 - 1 distinct deals"
  "--all-deals,--ranks,3,--suits,2,--log,l.txt|warplay: --log cannot be used with --all-deals"
  "--games,10,--records|warplay: --records needs a value"
)
for case in "${checked[@]}"; do
  IFS=, read -ra words <<<"${case%%|*}"
  run_submit --shards 2 --out o -- "${words[@]}"
  expect_refused "-- ${case%%|*}" "${case#*|}"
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

# Every option in warplay's help is one that submit knows, and one that the
# help shows with a value (--games N) is read with its value, never as an
# option followed by a deck file; an option that submit does not know is
# refused once warplay has passed the run. warplay's check is skipped here.
options=()
while IFS= read -r line; do
  if [[ $line =~ ^\ \ +(-[a-z],)?(--[a-z-]+)(\ [A-Z][^ ]*)?(\ |$) ]]; then
    options+=("${BASH_REMATCH[2]}${BASH_REMATCH[3]:+ VALUE}")
  fi
done < <("$warplay" --help)
[ ${#options[@]} -gt 10 ] || fail "only ${#options[@]} options read from warplay --help"
for option in "${options[@]}" "--new-option VALUE"; do
  name=${option% VALUE}
  run_submit --shards 2 --out o --warplay "$tmp/lenient-warplay" -- --games 5 "$name" probe
  if [ "$name" = --new-option ]; then
    expect_refused "$name" "warplay's option '--new-option' is new to submit"
  elif [[ $err == *"new to submit"* ]]; then
    fail "submit does not know warplay's option $name: $err"
  elif [ "$option" != "$name" ] && [ "$name" != --deck ] &&
    grep -qx "$tmp/cwd/probe" "$tmp/calls/sbatch-1" 2>/dev/null; then
    fail "submit took the value of $name for a deck file"
  else
    passes=$((passes + 1))
  fi
done

# A run submitted: relative paths made absolute (the out directory, the
# deck, the files that the merge job writes), '%' doubled for sbatch's
# --output, the jobs run in the out directory, the shards told to write
# their records and logs apart, and every other argument passed on whole.
run_submit --shards=3 --out 'runs/50% of ;it' --warplay ../bin/warplay --cpus-per-task 2 -- \
  --games 30 --seed 5 --deck "../decks/$odd_deck" --records 'rec 1.csv' --log=games.log \
  --plot 'runs/50% of ;it/battles.svg' --jobs 1
dir="$tmp/cwd/runs/50% of ;it"
expect_calls "a run" 1 "--parsable
--job-name=warplay-shard
--array=1-3
--requeue
--output=$tmp/cwd/runs/50%% of ;it/logs/shard-%a.log
--chdir=$dir
--cpus-per-task=2
$here/shard.sbatch
$tmp/bin/warplay
3
$dir
records
log
--
--games
30
--seed
5
--deck
$tmp/decks/$odd_deck
--jobs
1"
expect_calls "a run" 2 "--parsable
--job-name=warplay-merge
--dependency=afterok:41
--kill-on-invalid-dep=yes
--output=$tmp/cwd/runs/50%% of ;it/logs/merge.log
--chdir=$dir
$here/merge.sbatch
$tmp/bin/warplay
3
$dir
records
$tmp/cwd/rec 1.csv
log
$tmp/cwd/games.log
plot
$dir/battles.svg"
if [ "$status" -ne 0 ] || [[ $out != "array job 41: "*$'\n'"merge job 42: "*"$dir/summary.txt"* ]] ||
  [ "$(ls -A "$dir")" != logs ] || [ -n "$(ls -A "$dir/logs")" ]; then
  fail "a run: status $status, stdout '$out', stderr '$err', out directory: $(ls -A "$dir")"
else
  passes=$((passes + 1))
fi

# The jobs of a submitted run, run here as Slurm would: each task of the
# array (SLURM_ARRAY_TASK_ID) and then the merge, in the folder of
# --chdir, with the arguments that sbatch was given.
run_job() {
  local call=$1 task=${2:-} args chdir='' i
  mapfile -t args <"$call"
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
      --chdir=*) chdir=${args[i]#--chdir=} ;;
      --*) ;;
      *) break ;;
    esac
  done
  (cd "$chdir" && SLURM_ARRAY_TASK_ID=$task bash "${args[@]:i}") >"$tmp/job.out" 2>&1
}

# Runs submitted and run by hand: the shards' records and logs come under
# names of their own, and the merge joins them (some shards have no game)
# into files equal to those of one warplay process, byte for byte, as are
# the merged result, the summary and the plot. The pieces are removed.
# The deck "@odd" is given to submit by a relative path, to the one process
# by the absolute one that submit makes of it (the summary names it).
# Each case: shards | warplay's arguments, split at ',' | the files.
replayed=(
  "4|--games,10,--seed,7|records log plot"
  "13|--games,10,--seed,7,--deck,$tmp/decks/full.deck|records log plot"
  "3|--all-deals,--deck,@odd|records plot"
  "5|--games,40,--seed,2,--deck=@odd|records log"
  "2|--games,6,--seed,1|log"
  "2|--games,6,--seed,1|"
)
for case in "${replayed[@]}"; do
  IFS='|' read -r n words files <<<"$case"
  IFS=, read -ra run <<<"${words//@odd/..\/decks\/$odd_deck}"
  IFS=, read -ra run_one <<<"${words//@odd/$tmp\/decks\/$odd_deck}"
  read -ra files <<<"$files"
  rm -rf "$tmp/one" && mkdir "$tmp/one"
  outputs=() one=()
  for file in "${files[@]}"; do
    case $file in
      records) outputs+=(--records "out dir/records.csv") one+=(--records "$tmp/one/records.csv") ;;
      log) outputs+=(--log games.log) one+=(--log "$tmp/one/games.log") ;;
      plot) outputs+=(--plot battles.svg) one+=(--plot "$tmp/one/battles.svg") ;;
    esac
  done
  "$warplay" "${run_one[@]}" "${one[@]}" --json "$tmp/one/merged.json" >"$tmp/one/summary.txt" 2>&1 ||
    fail "$case: one process failed: $(cat "$tmp/one/summary.txt")"
  run_submit --shards "$n" --out 'out dir' -- "${run[@]}" "${outputs[@]}"
  dir=$tmp/cwd/out\ dir
  [ "$status" -eq 0 ] || { fail "$case: submit refused: $err"; continue; }
  for ((task = 1; task <= n; task++)); do
    run_job "$tmp/calls/sbatch-1" "$task" || fail "$case: shard $task failed: $(cat "$tmp/job.out")"
  done
  pieces=$(find "$dir" -maxdepth 1 \( -name 'records-*' -o -name 'log-*' \) -printf '%f\n' | sort | tr '\n' ' ')
  want=$(for file in "${files[@]}"; do
    case $file in
      records) seq -f 'records-%g.csv' "$n" ;;
      log) seq -f 'log-%g.txt' "$n" ;;
    esac
  done | sort | tr '\n' ' ')
  [ "$pieces" = "$want" ] || fail "$case: the shards wrote '$pieces', not '$want'"
  run_job "$tmp/calls/sbatch-2" || fail "$case: the merge failed: $(cat "$tmp/job.out")"
  for file in merged.json summary.txt; do
    cmp -s "$tmp/one/$file" "$dir/$file" || fail "$case: $file differs from one process"
  done
  for file in "${files[@]}"; do
    case $file in
      records) got=$dir/records.csv want=$tmp/one/records.csv ;;
      log) got=$tmp/cwd/games.log want=$tmp/one/games.log ;;
      plot) got=$tmp/cwd/battles.svg want=$tmp/one/battles.svg ;;
    esac
    if ! cmp -s "$want" "$got"; then
      fail "$case: the joined $file differs from one process"
      diff "$want" "$got" | head -n 10 || true
    fi
  done
  left=$(find "$tmp/cwd" -name '.*' -o -name 'records-*' -o -name 'log-*')
  [ -z "$left" ] || fail "$case: left behind: $left"
  passes=$((passes + 1))
done

# A shard whose records do not start with the header line of the first:
# the merge fails and writes nothing.
run_submit --shards 2 --out o -- --games 4 --records r.csv
for task in 1 2; do
  run_job "$tmp/calls/sbatch-1" "$task" || fail "shard $task failed: $(cat "$tmp/job.out")"
done
sed -i 1d "$tmp/cwd/o/records-2.csv"
if run_job "$tmp/calls/sbatch-2" || ! grep -q 'records-2.csv does not start with the header' "$tmp/job.out"; then
  fail "a merge of records without a header: $(cat "$tmp/job.out")"
elif [ -n "$(find "$tmp/cwd" -name '.*' -o -name 'r.csv' -o -name summary.txt)" ]; then
  fail "a failed merge left files: $(find "$tmp/cwd")"
else
  passes=$((passes + 1))
fi

# A run cancelled once shard 1 was whole, shard 3 stopped nowhere near and
# shard 2 lost with a node (its temporary, of another host, left beside
# it), sent again with --resume into its folder: the same jobs; run again,
# shard 1 plays nothing and keeps its bytes, the others are played, and the
# merge is the run of one process and removes the lost temporary.
run=(--games 300 --seed 9 --records r.csv)
run_submit --shards 3 --out o -- "${run[@]}"
run_job "$tmp/calls/sbatch-1" 1 || fail "shard 1 failed: $(cat "$tmp/job.out")"
cp "$tmp/cwd/o/shard-1.json" "$tmp/shard-1.kept"
touch "$tmp/cwd/o/.shard-2.json.lost-node.1.AbCdEf"
cp "$tmp/calls/sbatch-1" "$tmp/first-array-call"
rm -f "$tmp/calls"/*
status=0
(cd "$tmp/cwd" && "$submit" --resume --shards 3 --out o -- "${run[@]}") >"$tmp/out" 2>"$tmp/err" || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$tmp/first-array-call" "$tmp/calls/sbatch-1"; then
  fail "a resume: status $status, $(cat "$tmp/err"); array call: $(diff "$tmp/first-array-call" "$tmp/calls/sbatch-1")"
else
  for task in 1 2 3; do
    run_job "$tmp/calls/sbatch-1" "$task" || fail "a resume: shard $task failed: $(cat "$tmp/job.out")"
  done
  run_job "$tmp/calls/sbatch-2" || fail "a resume: the merge failed: $(cat "$tmp/job.out")"
  "$warplay" "${run[@]/r.csv/$tmp/one.csv}" --json "$tmp/one.json" >"$tmp/one.txt"
  if ! cmp -s "$tmp/shard-1.kept" "$tmp/cwd/o/shard-1.json"; then
    fail "a resume: the whole shard 1 changed"
  elif ! cmp -s "$tmp/one.json" "$tmp/cwd/o/merged.json" || ! cmp -s "$tmp/one.txt" "$tmp/cwd/o/summary.txt" ||
    ! cmp -s "$tmp/one.csv" "$tmp/cwd/r.csv"; then
    fail "a resume: the merge differs from one process"
  elif [ -n "$(find "$tmp/cwd" -name '.*')" ]; then
    fail "a resume: left behind: $(find "$tmp/cwd" -name '.*')"
  else
    passes=$((passes + 1))
  fi
fi

# Files whose names are one another's with a suffix, which the merge's
# temporary names must not be: each gets its own bytes, those of one
# warplay process, and no temporary file is left.
rm -rf "$tmp/one" && mkdir "$tmp/one"
"$warplay" --games 12 --seed 4 --records "$tmp/one/rec.csv" --plot "$tmp/one/rec.csv.part" \
  --log "$tmp/one/rec.csv.part.part" >/dev/null || fail "one process of the suffixed names failed"
run_submit --shards 3 --out o -- --games 12 --seed 4 --records rec.csv --plot rec.csv.part \
  --log rec.csv.part.part
[ "$status" -eq 0 ] || fail "submit of the suffixed names: $err"
for task in 1 2 3; do
  run_job "$tmp/calls/sbatch-1" "$task" || fail "shard $task failed: $(cat "$tmp/job.out")"
done
if ! run_job "$tmp/calls/sbatch-2"; then
  fail "the merge of the suffixed names failed: $(cat "$tmp/job.out")"
else
  for file in rec.csv rec.csv.part rec.csv.part.part; do
    cmp -s "$tmp/one/$file" "$tmp/cwd/$file" || fail "the suffixed names: $file differs from one process"
  done
  left=$(find "$tmp/cwd" -name '.*' -print)
  [ -z "$left" ] || fail "the suffixed names: left behind: $left"
  passes=$((passes + 1))
fi

# A file that the merge cannot put in place (a directory has taken its
# name since submit checked it): the merge fails, says which, and neither
# summary.txt nor a temporary file is left.
run_submit --shards 2 --out o -- --games 6 --plot battles.svg --records r.csv
for task in 1 2; do
  run_job "$tmp/calls/sbatch-1" "$task" || fail "shard $task failed: $(cat "$tmp/job.out")"
done
mkdir "$tmp/cwd/battles.svg"
if run_job "$tmp/calls/sbatch-2" || ! grep -q "battles.svg could not be put in place" "$tmp/job.out"; then
  fail "a merge whose plot cannot be put in place: $(cat "$tmp/job.out")"
elif [ -e "$tmp/cwd/o/summary.txt" ] || [ -n "$(find "$tmp/cwd" -name '.*' -print)" ] ||
  [ -n "$(ls -A "$tmp/cwd/battles.svg")" ]; then
  fail "a merge whose plot cannot be put in place left files: $(find "$tmp/cwd")"
else
  passes=$((passes + 1))
fi

# sbatch refusing, or answering no job id: status 1, and an array job that
# was submitted is cancelled when its merge job cannot be. The out
# directory is left only when the array job was submitted; one that was
# there before (made empty here) stays, and stays empty.
# Each case: sbatch's replies | the calls expected | scancel's argument |
# whether the out directory is left | the out directory.
out_dir_is() {
  case $1 in
    yes) [ -d "$2/logs" ] ;;
    no) [ -z "$(ls -A "$tmp/cwd")" ] ;;
    empty) [ -d "$2" ] && [ -z "$(ls -A "$2")" ] ;;
  esac
}
failures_of_sbatch=(
  "fail|1||no|o"
  "41 fail|2|41|yes|o"
  "Submitted|1||no|o"
  "41 x42|2|41|yes|o"
  "fail|1||no|new/deeper/o"
  "fail|1||empty|old"
)
for case in "${failures_of_sbatch[@]}"; do
  IFS='|' read -r replies calls cancelled left dir <<<"$case"
  rm -rf "$tmp/cwd"
  mkdir -p "$tmp/cwd"
  [ "$left" != empty ] || mkdir "$tmp/cwd/$dir"
  status=0
  (cd "$tmp/cwd" && rm -rf "$tmp/calls"/* && SBATCH_REPLIES=$replies "$submit" --shards 2 --out "$dir" -- --games 10) \
    >"$tmp/out" 2>"$tmp/err" || status=$?
  got_calls=$(find "$tmp/calls" -name 'sbatch-*' | wc -l)
  got_cancelled=$(cat "$tmp/calls/scancel" 2>/dev/null || true)
  if [ "$status" -ne 1 ] || [ -s "$tmp/out" ] || [ "$got_calls" -ne "$calls" ] ||
    [ "$got_cancelled" != "$cancelled" ] || ! out_dir_is "$left" "$tmp/cwd/$dir"; then
    fail "sbatch replying '$replies' for $dir: status $status, $got_calls calls, scancel '$got_cancelled'," \
      "left in cwd: $(find "$tmp/cwd" -mindepth 1 | tr '\n' ' ')"
  else
    passes=$((passes + 1))
  fi
done

# Installed (cmake --install, the slurm component), submit finds its job
# scripts beside itself, also when it is run through a link elsewhere.
prefix=$tmp/prefix
if ! cmake --install "$build" --component slurm --prefix "$prefix" >"$tmp/install.out" 2>&1; then
  fail "cmake --install: $(cat "$tmp/install.out")"
else
  mkdir "$tmp/links"
  ln -s "$prefix/share/cardsuite/slurm/submit" "$tmp/links/submit"
  for file in submit shard.sbatch merge.sbatch; do
    installed=$prefix/share/cardsuite/slurm/$file
    { [ -x "$installed" ] && cmp -s "$here/$file" "$installed"; } || fail "$file is not installed as $installed"
  done
  for run in "$prefix/share/cardsuite/slurm/submit" "$tmp/links/submit"; do
    rm -rf "$tmp/calls"/* "$tmp/cwd" && mkdir "$tmp/cwd"
    if ! (cd "$tmp/cwd" && "$run" --shards 2 --out o -- --games 10) >"$tmp/out" 2>&1; then
      fail "installed submit ($run): $(cat "$tmp/out")"
    elif ! grep -qx "$prefix/share/cardsuite/slurm/shard.sbatch" "$tmp/calls/sbatch-1" ||
      ! grep -qx "$prefix/share/cardsuite/slurm/merge.sbatch" "$tmp/calls/sbatch-2"; then
      fail "installed submit ($run) did not submit the installed job scripts: $(cat "$tmp/calls"/*)"
    else
      passes=$((passes + 1))
    fi
  done
fi

echo "submit: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
