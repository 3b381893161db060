#!/usr/bin/env bash
# One shard of a warplay run: a task of the Slurm array job that
# slurm/submit sends (--array=1-SHARDS). Task I plays the I-th of SHARDS
# ranges of the run and writes its result to DIR/shard-I.json. It runs
# warplay with --resume: a task that was stopped (SIGTERM within the grace
# period of scancel, a time limit or a requeue) and is run again goes on from
# what it kept there, a whole shard plays nothing more, and a shard that kept
# nothing (SIGKILL, a lost node, a first run) is played from its start.
#
# Arguments: WARPLAY SHARDS DIR [records] [log] -- [ARG...]. "records" and
# "log" give the shard its own DIR/records-I.csv and DIR/log-I.txt, which
# the merge job joins; the ARGs are the run's own warplay arguments, passed
# on exactly as they came (never through a shell). The exit status is
# warplay's, so a failed shard fails its array task and the merge job that
# waits on the array is never run.
set -euo pipefail

usage() {
  echo "shard.sbatch: run it as an array job through slurm/submit" >&2
  exit 2
}

{ [ $# -ge 4 ] && [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; } || usage
warplay=$1
shards=$2
dir=$3
shift 3
[[ $SLURM_ARRAY_TASK_ID =~ ^[1-9][0-9]*$ ]] || usage
shard=$SLURM_ARRAY_TASK_ID

# Our options come first, so that a "--" among the run's arguments cannot
# turn them into deck names.
own=(--shard "$shard/$shards" --json "$dir/shard-$shard.json" --resume)
while [ "${1:-}" != -- ]; do
  case ${1:-} in
    records) own+=(--records "$dir/records-$shard.csv") ;;
    log) own+=(--log "$dir/log-$shard.txt") ;;
    *) usage ;;
  esac
  shift
done
shift
exec "$warplay" "${own[@]}" "$@"
