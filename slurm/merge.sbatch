#!/usr/bin/env bash
# The merge of a sharded warplay run: the Slurm job that slurm/submit sends
# with --dependency=afterok on the array job of the shards, so it runs only
# once every shard has succeeded.
#
# Arguments: WARPLAY SHARDS DIR. Merges DIR/shard-1.json .. shard-SHARDS.json,
# in shard order, into DIR/merged.json and the run's summary DIR/summary.txt.
# Both are written under a .part name and renamed when warplay has
# succeeded, summary.txt last: once it exists, the run is complete.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "merge.sbatch: run it through slurm/submit" >&2
  exit 2
fi
warplay=$1
shards=$2
dir=$3

files=()
for ((i = 1; i <= shards; i++)); do
  files+=("$dir/shard-$i.json")
done

if ! "$warplay" merge "${files[@]}" --json "$dir/merged.json.part" >"$dir/summary.txt.part"; then
  rm -f "$dir/merged.json.part" "$dir/summary.txt.part"
  echo "merge.sbatch: warplay merge failed; the shard files are kept in $dir" >&2
  exit 1
fi
mv -f "$dir/merged.json.part" "$dir/merged.json"
mv -f "$dir/summary.txt.part" "$dir/summary.txt"
