#!/usr/bin/env bash
# Times the records of two warplay programs side by side on every deal of a
# small deck: ROUNDS rounds, each running A then B (the order swapped every
# other round), on 1 job and on JOBS jobs, with --records into /dev/null and
# into a file. Each round also times, for the yardsticks, the same run of B
# with --json only and a copy of the records file. Checks that both write
# the same records and JSON, and prints the median seconds of each and the
# median ratio B/A round by round.
#
#   bench/records_side_by_side.sh A_WARPLAY B_WARPLAY [ROUNDS [JOBS [DEALS [DIR]]]]
#
# ROUNDS defaults to 5, JOBS to nproc, DEALS to 10,000,000 (of --ranks 4
# --suits 4: 537 MB of records), DIR (where the records file is written) to
# TMPDIR or /tmp.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
a=$1 b=$2 rounds=${3:-5} jobs=${4:-$(nproc)} deals=${5:-10000000} dir=${6:-${TMPDIR:-/tmp}}
for bin in "$a" "$b"; do
  [ -x "$bin" ] || { echo "records_side_by_side.sh: no program $bin" >&2; exit 2; }
done
out=$(mktemp -d "$dir/records_side_by_side.XXXXXX")
trap 'rm -rf "$out"' EXIT
now() { date +%s.%N; }
timed() {  # file command...: appends the seconds the command took to file
  local file=$1 t0 t1
  shift
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$file"
}
run() {  # program jobs records json
  "$1" --all-deals --ranks 4 --suits 4 --deals "$deals" --jobs "$2" --quiet --records "$3" \
    --json "$4"
}
for ((i = 0; i < rounds; i++)); do
  order=(a b)
  if ((i % 2 == 1)); then order=(b a); fi
  for j in 1 "$jobs"; do
    for which in "${order[@]}"; do
      bin=$a
      if [ "$which" = b ]; then bin=$b; fi
      timed "$out/$which.null.$j" run "$bin" "$j" /dev/null "$out/$which.null.json"
      timed "$out/$which.file.$j" run "$bin" "$j" "$out/$which.csv" "$out/$which.json"
    done
    timed "$out/json.$j" "$b" --all-deals --ranks 4 --suits 4 --deals "$deals" --jobs "$j" \
      --quiet --json "$out/only.json"
    timed "$out/cp.$j" cp "$out/b.csv" "$out/copy.csv"
    rm -f "$out/copy.csv"
  done
done
cmp -s "$out/a.csv" "$out/b.csv" || { echo "records_side_by_side.sh: the records differ" >&2; exit 1; }
cmp -s "$out/a.json" "$out/b.json" || { echo "records_side_by_side.sh: the JSON differs" >&2; exit 1; }
python3 - "$out" "$jobs" "$deals" "$(stat -c %s "$out/b.csv")" <<'PY'
import statistics, sys
out, jobs, deals, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def read(name):
    with open(f"{out}/{name}") as f:
        return [float(x) for x in f]
print(f"every deal of 4 x 4, {deals} deals, {size / 1e6:.0f} MB of records; "
      f"medians of {len(read('json.1'))} rounds, seconds")
print(f"  {'jobs':>4} {'records to':11} {'A':>8} {'B':>8} {'B/A':>6}   "
      f"{'B --json only':>13} {'cp of the file':>14}")
for j in ("1", jobs):
    for dest in ("null", "file"):
        ta, tb = read(f"a.{dest}.{j}"), read(f"b.{dest}.{j}")
        ratio = statistics.median(y / x for x, y in zip(ta, tb))
        print(f"  {j:>4} {'/dev/null' if dest == 'null' else 'a file':11} "
              f"{statistics.median(ta):8.3f} {statistics.median(tb):8.3f} {ratio:6.3f}   "
              f"{statistics.median(read(f'json.{j}')):13.3f} {statistics.median(read(f'cp.{j}')):14.3f}")
PY
