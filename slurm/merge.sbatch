#!/usr/bin/env bash
# The merge of a sharded warplay run: the Slurm job that slurm/submit sends
# with --dependency=afterok on the array job of the shards, so it runs only
# once every shard has succeeded.
#
# Arguments: WARPLAY SHARDS DIR [records FILE] [log FILE] [plot FILE].
# Merges DIR/shard-1.json .. shard-SHARDS.json, in shard order, into
# DIR/merged.json and the run's summary DIR/summary.txt, and draws the plot
# of the merged result into FILE. The shards' records DIR/records-I.csv are
# joined into FILE in shard order under the header line that each of them
# starts with, and their logs DIR/log-I.txt one after the other; those
# pieces are removed once joined. Every file is written under a .part name
# and renamed when all are made, summary.txt last: once it exists, the run
# is complete.
set -euo pipefail

usage() {
  echo "merge.sbatch: run it through slurm/submit" >&2
  exit 2
}

[ $# -ge 3 ] || usage
warplay=$1
shards=$2
dir=$3
shift 3
[[ $shards =~ ^[1-9][0-9]*$ ]] || usage
records='' log='' plot=''
while [ $# -gt 0 ]; do
  { [ $# -ge 2 ] && [ -n "$2" ]; } || usage
  case $1 in
    records) records=$2 ;;
    log) log=$2 ;;
    plot) plot=$2 ;;
    *) usage ;;
  esac
  shift 2
done

# The .part files, taken off again on every way out but success.
parts=()
trap 'rm -f -- "${parts[@]}"' EXIT

failed() {
  echo "merge.sbatch: $*; the shards' files are kept in $dir" >&2
  exit 1
}

files=()
for ((i = 1; i <= shards; i++)); do
  files+=("$dir/shard-$i.json")
done
parts+=("$dir/merged.json.part" "$dir/summary.txt.part")
merge=("$warplay" merge "${files[@]}" --json "$dir/merged.json.part")
if [ -n "$plot" ]; then
  parts+=("$plot.part")
  merge+=(--plot "$plot.part")
fi
"${merge[@]}" >"$dir/summary.txt.part" || failed "warplay merge failed"

# The records: the header line of shard 1 once, then every shard's lines.
if [ -n "$records" ]; then
  parts+=("$records.part")
  IFS= read -r header <"$dir/records-1.csv" || failed "$dir/records-1.csv has no header line"
  {
    for ((i = 1; i <= shards; i++)); do
      piece=$dir/records-$i.csv
      if ! IFS= read -r first <"$piece" || [ "$first" != "$header" ]; then
        failed "$piece does not start with the header line of records-1.csv"
      fi
      if [ "$i" -eq 1 ]; then
        cat -- "$piece"
      else
        tail -n +2 -- "$piece"
      fi
    done
  } >"$records.part" || failed "the records could not be joined into $records"
fi
if [ -n "$log" ]; then
  parts+=("$log.part")
  {
    for ((i = 1; i <= shards; i++)); do
      cat -- "$dir/log-$i.txt"
    done
  } >"$log.part" || failed "the logs could not be joined into $log"
fi

for file in "$plot" "$records" "$log" "$dir/merged.json" "$dir/summary.txt"; do
  [ -z "$file" ] || mv -f -- "$file.part" "$file"
done
parts=()
for ((i = 1; i <= shards; i++)); do
  [ -z "$records" ] || rm -f -- "$dir/records-$i.csv"
  [ -z "$log" ] || rm -f -- "$dir/log-$i.txt"
done
