#!/usr/bin/env bash
# One shard of a warplay run: a task of the Slurm array job that
# slurm/submit sends (--array=1-SHARDS). Task I plays the I-th of SHARDS
# ranges of the run and writes its result to DIR/shard-I.json.
#
# Arguments: WARPLAY SHARDS DIR [ARG...], where the ARGs are the run's own
# warplay arguments, passed on exactly as they came (never through a shell).
# The exit status is warplay's, so a failed shard fails its array task and
# the merge job that waits on the array is never run.
set -euo pipefail

if [ $# -lt 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "shard.sbatch: run it as an array job through slurm/submit" >&2
  exit 2
fi
warplay=$1
shards=$2
dir=$3
shift 3

shard=$((SLURM_ARRAY_TASK_ID))
# Our options come first, so that a "--" among the run's arguments cannot
# turn them into deck names.
exec "$warplay" --shard "$shard/$shards" --json "$dir/shard-$shard.json" "$@"
