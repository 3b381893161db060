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
# pieces are removed once joined. Every file is written under a temporary
# name of its own beside it (.NAME.XXXXXX, never the name of another file
# that the job writes) and renamed when all are made, summary.txt last:
# once it exists, the run is complete. Temporaries of the shards' files
# that killed shards left are removed last. The exit status is 0 only when
# every file is in place.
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

# The temporary files, taken off again on every way out but success.
temps=()
trap 'rm -f -- "${temps[@]}"' EXIT

failed() {
  echo "merge.sbatch: $*; the shards' files are kept in $dir" >&2
  exit 1
}

# The files this job writes, each first under a temporary name beside it.
finals=()
[ -z "$plot" ] || finals+=("$plot")
[ -z "$records" ] || finals+=("$records")
[ -z "$log" ] || finals+=("$log")
finals+=("$dir/merged.json" "$dir/summary.txt")

# A temporary name beside the file $1, new (mktemp makes it) and none of
# the files this job writes: a name the run gives a file of its own never
# stands for another's work. Sets temp.
new_temp() {
  local file=$1 attempt other
  for ((attempt = 0; attempt < 10; attempt++)); do
    temp=$(mktemp -- "${file%/*}/.${file##*/}.XXXXXX") || failed "cannot make a file beside $file"
    temps+=("$temp")
    for other in "${finals[@]}"; do
      [ "$temp" != "$other" ] || continue 2
    done
    return 0
  done
  failed "no temporary name beside $file"
}
declare -A temp_of=()
for file in "${finals[@]}"; do
  new_temp "$file"
  temp_of[$file]=$temp
done

files=()
for ((i = 1; i <= shards; i++)); do
  files+=("$dir/shard-$i.json")
done
merge=("$warplay" merge "${files[@]}" --json "${temp_of[$dir/merged.json]}")
[ -z "$plot" ] || merge+=(--plot "${temp_of[$plot]}")
"${merge[@]}" >"${temp_of[$dir/summary.txt]}" || failed "warplay merge failed"

# The records: the header line of shard 1 once, then every shard's lines.
if [ -n "$records" ]; then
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
  } >"${temp_of[$records]}" || failed "the records could not be joined into $records"
fi
if [ -n "$log" ]; then
  {
    for ((i = 1; i <= shards; i++)); do
      cat -- "$dir/log-$i.txt"
    done
  } >"${temp_of[$log]}" || failed "the logs could not be joined into $log"
fi

# Each file put in place under its own name (never into a folder of that
# name), summary.txt last, and found there.
for file in "${finals[@]}"; do
  mv -f -T -- "${temp_of[$file]}" "$file" || failed "$file could not be put in place"
  { [ -f "$file" ] && [ ! -L "$file" ]; } || failed "$file was not written"
done
temps=()
for ((i = 1; i <= shards; i++)); do
  [ -z "$records" ] || rm -f -- "$dir/records-$i.csv"
  [ -z "$log" ] || rm -f -- "$dir/log-$i.txt"
done
# The temporaries of the shards' files that a shard killed with its node
# left behind (.shard-I.json.HOST.PID.XXXXXX; warplay removes the stale ones
# of its own host only): every shard is whole now, so none is written still.
find "$dir" -maxdepth 1 -type f -regextype posix-extended \
  -regex '.*/\.(shard-[0-9]+\.json|records-[0-9]+\.csv|log-[0-9]+\.txt)\..+' -delete
