#!/usr/bin/env bash
# cluster_test.sh WARPLAY: runs sharded warplay runs on a real one-node Slurm
# cluster started here, and checks that the merged results, and the records,
# game logs and plot that the merge jobs join or draw, are byte for byte
# those of the same runs in one process. A run that warplay's check refuses
# is never submitted, and a run whose shards fail is never merged.
#
# The cluster lives in a scratch directory: its own munge key and socket,
# slurm.conf, state, spool and logs, on free TCP ports of the loopback. Its
# daemons (munged, slurmctld, slurmd) run as children of this script and are
# stopped by their process ids on every way out, after the cluster's jobs are
# cancelled. The same runs are also split with GNU parallel, which must give
# the same bytes.
#
# Exit status: 0 when every check held, 1 when one failed, 77 (skipped) when
# this machine cannot run the cluster: a Slurm or munge program is missing,
# the script is not root, or a daemon was refused a permission.
set -euo pipefail

# shellcheck source=cluster_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/cluster_lib.sh"
take_warplay "$@"
need_programs munged slurmctld slurmd sbatch squeue scontrol sinfo scancel parallel

# Everything of the cluster, under one directory that munged can reach: it
# refuses a socket below a directory that others cannot search.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/slurm-cluster.XXXXXX")
chmod 755 "$tmp"
mkdir -m 755 "$tmp/run"
mkdir -m 700 "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/work"
export SLURM_CONF=$tmp/slurm.conf
daemons=()

cleanup() {
  local status=$?
  trap - EXIT
  stop_cluster
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A TCP port that nothing on this machine uses, from below the ephemeral
# range, and not one of the words given.
free_port() {
  local used port
  used=$(awk 'NR > 1 { split($2, a, ":"); print strtonum("0x" a[2]) }' /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  while :; do
    port=$((20000 + RANDOM % 12000))
    grep -qx "$port" <<<"$used" && continue
    [[ " $* " == *" $port "* ]] && continue
    echo "$port"
    return
  done
}

write_config() {
  local host=$1 ctld_port=$2 slurmd_port=$3
  {
    # shellcheck disable=SC2119 # no AuthInfo options of its own
    common_config
    cat <<EOF
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmdSpoolDir=$tmp/spool
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmdLogFile=$tmp/log/slurmd.log
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=war Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  } >"$SLURM_CONF"
}

# Starts slurmctld and slurmd and waits until the node is idle. Returns 1 if
# a port was taken after all (another program got it first), to try others.
start_slurm() {
  local host ctld_port slurmd_port ctld slurmd i state
  host=$(hostname -s)
  ctld_port=$(free_port)
  slurmd_port=$(free_port "$ctld_port")
  write_config "$host" "$ctld_port" "$slurmd_port"
  : >"$tmp/log/slurmctld.log"
  : >"$tmp/log/slurmd.log"
  slurmctld -D -i -f "$SLURM_CONF" >>"$tmp/log/slurmctld.out" 2>&1 &
  ctld=$!
  daemons+=("$ctld")
  slurmd -D -f "$SLURM_CONF" >>"$tmp/log/slurmd.out" 2>&1 &
  slurmd=$!
  daemons+=("$slurmd")
  for ((i = 0; i < 150; i++)); do
    if ! alive "$ctld" || ! alive "$slurmd"; then
      if grep -qi 'address already in use' "$tmp"/log/slurm*; then
        stop "$slurmd"
        stop "$ctld"
        daemons=("${daemons[@]:0:${#daemons[@]}-2}")
        return 1
      fi
      alive "$ctld" || daemon_died slurmctld
      daemon_died slurmd
    fi
    state=$(sinfo -h -o %t 2>/dev/null || true)
    [ "$state" = idle ] && return 0
    sleep 0.2
  done
  echo "FAIL: the node did not become idle in 30 s (last state: '${state:-none}')"
  show_logs
  exit 1
}

# shellcheck disable=SC2119 # munged runs here, as this script's child
start_munge
for attempt in 1 2 3; do
  start_slurm && break
  [ "$attempt" -lt 3 ] || { echo "FAIL: no free ports for slurmctld and slurmd after 3 tries"; show_logs; exit 1; }
done
echo "cluster up after $((SECONDS - started)) s: $(sinfo -h -o '%P %D node(s) %c CPUs %t')"

cd "$tmp/work"

# The runs: the out directories carry a space, ';', '%', '$(...)' and a
# pattern of sbatch's own, which must all reach the jobs untouched; so must
# the deck, given by a name relative to this directory (the jobs run in
# their out directories) that holds a space and a ';'. Some runs write
# records, game logs or a plot, named relative to this directory or inside
# the out directory (@out).
odd_deck='deck of 6; touch pwned'
echo '4C 2C 3C 3D 4D 2D' >"$odd_deck"
good=(deals games tiny logged)
declare -A shards out joined
shards[deals]=4 out[deals]="$tmp/work/deals; 100% done"
shards[games]=3 out[games]="$tmp/work/games \$(touch pwned) %a %j"
joined[games]='--records|games records.csv|--plot|@out/battles.svg'
# More shards than the deck's 6 deals, or than the games: some are empty.
shards[tiny]=8 out[tiny]="$tmp/work/tiny"
joined[tiny]='--records|tiny.csv'
shards[logged]=8 out[logged]="$tmp/work/logged"
joined[logged]='--log|logged.log|--records|logged.csv'
# A run whose shards fail, through a warplay that fails in a job after
# showing its working directory and its arguments, one a line.
shards[bad]=2 out[bad]="$tmp/work/bad %j %x"
cat >"$tmp/failing-warplay" <<EOF
#!/bin/sh
if [ -n "\${SLURM_JOB_ID:-}" ]; then
  echo "in \$(pwd)" >&2
  printf '[%s]\n' "\$@" >&2
  exit 1
fi
exec "$warplay" "\$@"
EOF
chmod +x "$tmp/failing-warplay"
declare -A array_job merge_job

# run_of NAME MODE: the run's warplay arguments in `run`, for submit
# (MODE cluster), for one process (one: the deck by the absolute name that
# submit makes of it, the files in one-NAME/) or for GNU parallel (bare: no
# files). The files that the cluster and one process write go to `files`.
run_of() {
  local name=$1 mode=$2 deck=$odd_deck outputs i file
  [ "$mode" = cluster ] || deck=$tmp/work/$odd_deck
  case $name in
    deals | bad) run=(--all-deals --deck "$deck") ;;
    games) run=(--games 3000 --seed 7) ;;
    tiny) run=(--all-deals --ranks 2 --suits 2) ;;
    logged) run=(--games 6 --seed 11) ;;
  esac
  files=()
  [ "$mode" != bare ] || return 0
  IFS='|' read -ra outputs <<<"${joined[$name]:-}"
  for ((i = 0; i + 1 < ${#outputs[@]}; i += 2)); do
    file=${outputs[i + 1]}
    if [ "$mode" = one ]; then
      file=one-$name/${file##*/}
    elif [[ $file == @out/* ]]; then
      file=${out[$name]}/${file#@out/}
    fi
    run+=("${outputs[i]}" "$file")
    files+=("$file")
  done
}

# Refused before anything is submitted: a seed that warplay's check turns
# down (one argument that holds a ';'), in its own words.
status=0
"$submit" --shards 2 --out "$tmp/work/refused" --warplay "$warplay" -- --games 300 --seed '7; touch pwned' \
  >"$tmp/refused.out" 2>&1 || status=$?
if [ "$status" -ne 2 ] || ! grep -qF "'7; touch pwned' is not a whole number" "$tmp/refused.out"; then
  fail "a bad seed: submit ended $status: $(cat "$tmp/refused.out")"
elif [ -e "$tmp/work/refused" ] || [ -n "$(squeue -h -o %i)" ]; then
  fail "a bad seed: refused, but its out directory was made or a job submitted"
fi

for name in "${good[@]}" bad; do
  run_of "$name" cluster
  program=$warplay
  [ "$name" != bad ] || program=$tmp/failing-warplay
  if ! reply=$("$submit" --shards "${shards[$name]}" --out "${out[$name]}" --warplay "$program" -- "${run[@]}"); then
    echo "FAIL: submit refused the $name run"
    exit 1
  fi
  printf '%s\n' "$reply" | sed "s/^/  $name: /"
  array_job[$name]=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$reply")
  merge_job[$name]=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' <<<"$reply")
  if [ -z "${array_job[$name]}" ] || [ -z "${merge_job[$name]}" ]; then
    echo "FAIL: no job ids in submit's reply"
    exit 1
  fi
done

# The same runs in one process, while the cluster works.
for name in "${good[@]}"; do
  run_of "$name" one
  mkdir "$tmp/work/one-$name"
  "$warplay" "${run[@]}" --json "$tmp/work/one-$name/merged.json" >"$tmp/work/one-$name/summary.txt"
done

# Every merge job leaves the queue (done or cancelled) within the bound.
wait_for_jobs 60 jobs "$(IFS=,; echo "${array_job[*]},${merge_job[*]}")"
echo "jobs done after $((SECONDS - started)) s"

# A run's merged results, and the records, logs and plot that its merge
# job joined or drew, against its one-process run, byte for byte.
check_merged() {
  local name=$1 dir=${out[$1]} file i cluster_files
  [ "$(states_of "${array_job[$name]}" | sort -u)" = COMPLETED ] ||
    fail "$name: not every shard task completed: $(states_of "${array_job[$name]}" | tr '\n' ' ')"
  [ "$(states_of "${merge_job[$name]}")" = COMPLETED ] ||
    fail "$name: merge job ended $(states_of "${merge_job[$name]}"): $(cat "$dir/logs/merge.log" 2>/dev/null)"
  for file in summary.txt merged.json; do
    if ! cmp -s "$tmp/work/one-$name/$file" "$dir/$file"; then
      fail "$name: $file of ${shards[$name]} shards on the cluster differs from one process"
      diff "$tmp/work/one-$name/$file" "$dir/$file" | head -n 20 || true
    fi
  done
  run_of "$name" cluster
  cluster_files=("${files[@]}")
  run_of "$name" one
  for ((i = 0; i < ${#files[@]}; i++)); do
    if [ ! -s "${cluster_files[i]}" ]; then
      fail "$name: the merge job did not write ${cluster_files[i]}"
    elif ! cmp -s "${files[i]}" "${cluster_files[i]}"; then
      fail "$name: ${cluster_files[i]} of ${shards[$name]} shards on the cluster differs from one process"
      diff "${files[i]}" "${cluster_files[i]}" | head -n 20 || true
    fi
  done
  file=$(find "$dir" "$tmp/work" -mindepth 1 -maxdepth 1 \( -name '.*' -o -name 'records-*' -o -name 'log-*' \) -print -quit)
  [ -z "$file" ] || fail "$name: left behind: $file"
}
for name in "${good[@]}"; do
  check_merged "$name"
done

# The failed run: its shards fail, Slurm cancels the merge, no result is
# written, and warplay ran in the out directory, handed the deck as one
# absolute argument.
[ "$(states_of "${array_job[bad]}" | sort -u)" = FAILED ] ||
  fail "bad: shard tasks ended $(states_of "${array_job[bad]}" | tr '\n' ' '), not FAILED"
[ "$(states_of "${merge_job[bad]}")" = CANCELLED ] ||
  fail "bad: merge job ended $(states_of "${merge_job[bad]}"), not CANCELLED"
if [ -e "${out[bad]}/summary.txt" ] || [ -e "${out[bad]}/merged.json" ]; then
  fail "bad: a result was written"
fi
if ! grep -qxF "in ${out[bad]}" "${out[bad]}/logs/shard-1.log" ||
  ! grep -qxF "[$tmp/work/$odd_deck]" "${out[bad]}/logs/shard-1.log"; then
  fail "bad: warplay did not run in its out directory or was not handed the deck whole: $(cat "${out[bad]}/logs/shard-1.log")"
fi
[ -z "$(find "$tmp" -name 'pwned*' -print -quit)" ] || fail "an argument was run by a shell"

# The same runs split with GNU parallel on this machine, as the README shows
# (-q, since the deck's name holds shell characters).
for name in "${good[@]}"; do
  run_of "$name" bare
  mkdir -p "$tmp/work/parallel-$name/out"
  (
    cd "$tmp/work/parallel-$name"
    PATH=$(dirname "$warplay"):$PATH
    export PARALLEL_HOME=$tmp/parallel-home  # its caches, not in ~/.parallel
    n=${shards[$name]}
    parallel -q warplay "${run[@]}" --shard {}/"$n" --json out/shard-{}.json ::: $(seq "$n") >parallel.out 2>&1 &&
      warplay merge $(seq -f 'out/shard-%g.json' "$n") --json merged.json >summary.txt
  ) || fail "$name: GNU parallel or the merge failed: $(cat "$tmp/work/parallel-$name/parallel.out")"
  for file in summary.txt merged.json; do
    cmp -s "$tmp/work/one-$name/$file" "$tmp/work/parallel-$name/$file" ||
      fail "$name: $file of the GNU parallel shards differs from one process"
  done
done

echo "took $((SECONDS - started)) s"
if [ "$failures" -gt 0 ]; then
  show_logs
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks held"
