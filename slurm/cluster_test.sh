#!/usr/bin/env bash
# cluster_test.sh WARPLAY: runs sharded warplay runs on a real one-node Slurm
# cluster started here, and checks that the merged results are byte for byte
# those of the same runs in one process.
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

[ $# -eq 1 ] || { echo "usage: $0 WARPLAY" >&2; exit 2; }
case $1 in
  /*) warplay=$1 ;;
  *) warplay=$PWD/$1 ;;
esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
submit=$here/submit
started=$SECONDS

skip() {
  echo "SKIPPED: $*"
  exit 77
}

for program in munged slurmctld slurmd sbatch squeue scontrol sinfo scancel parallel; do
  command -v "$program" >/dev/null || skip "no $program here (Debian packages: munge slurm-wlm parallel)"
done
command -v mungekey >/dev/null || command -v create-munge-key >/dev/null || skip "no munge key tool here"
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs; run this test as root"
[ -x "$warplay" ] || { echo "FAIL: '$warplay' is not an executable file"; exit 1; }

# Everything of the cluster, under one directory that munged can reach: it
# refuses a socket below a directory that others cannot search.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/slurm-cluster.XXXXXX")
chmod 755 "$tmp"
mkdir -m 755 "$tmp/run"
mkdir -m 700 "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/work"
export SLURM_CONF=$tmp/slurm.conf
daemons=()

# Whether a child of this script still runs: one that has ended stays a
# zombie, which kill -0 cannot tell from a live process, until it is waited for.
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Stops a child of this script: TERM, then KILL if it lingers past 5 s.
stop() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    alive "$pid" || break
    sleep 0.1
  done
  ! alive "$pid" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$? i
  trap - EXIT
  if [ ${#daemons[@]} -gt 0 ]; then
    # Jobs still running belong to this cluster only (SLURM_CONF): cancel
    # them while slurmctld and slurmd are there to end their processes.
    scancel --full --quiet --user=root 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
      stop "${daemons[i]}"
    done
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The last lines of the cluster's logs, for a failure.
show_logs() {
  local f
  for f in "$tmp"/log/*; do
    [ -s "$f" ] || continue
    echo "---- ${f#"$tmp"/} (last 25 lines)"
    tail -n 25 "$f"
  done
}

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
  : >"$tmp/plugstack.conf"
  cat >"$SLURM_CONF" <<EOF
ClusterName=wartest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/run/munge.sock
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=war Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
}

# Why a daemon that died would not start: skip for a refused permission,
# fail for anything else.
daemon_died() {
  local name=$1
  echo "$name exited at start"
  show_logs
  if grep -qiE 'permission denied|operation not permitted' "$tmp"/log/* 2>/dev/null; then
    skip "$name was refused a permission on this machine (logs above)"
  fi
  exit 1
}

start_munge() {
  if command -v mungekey >/dev/null; then
    mungekey --create --keyfile="$tmp/munge/munge.key"
  else
    create-munge-key -f -k "$tmp/munge/munge.key" >/dev/null
  fi
  munged --foreground --socket="$tmp/run/munge.sock" --key-file="$tmp/munge/munge.key" \
    --pid-file="$tmp/run/munged.pid" --log-file="$tmp/log/munged.log" --seed-file="$tmp/munge/seed" \
    >>"$tmp/log/munged.out" 2>&1 &
  daemons+=($!)
  local i
  for ((i = 0; i < 50; i++)); do
    [ -S "$tmp/run/munge.sock" ] && return
    alive "${daemons[-1]}" || daemon_died munged
    sleep 0.1
  done
  daemon_died munged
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

start_munge
for attempt in 1 2 3; do
  start_slurm && break
  [ "$attempt" -lt 3 ] || { echo "FAIL: no free ports for slurmctld and slurmd after 3 tries"; show_logs; exit 1; }
done
echo "cluster up after $((SECONDS - started)) s: $(sinfo -h -o '%P %D node(s) %c CPUs %t')"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cd "$tmp/work"

# The runs: the out directories carry a space, ';', '%', '$(...)' and a
# pattern of sbatch's own, which must all reach the jobs untouched.
good=(deals games tiny)
names=("${good[@]}" bad)
declare -A shards out args
shards[deals]=4 out[deals]="$tmp/work/deals; 100% done"
args[deals]='--all-deals --ranks 3 --suits 2'
shards[games]=3 out[games]="$tmp/work/games \$(touch pwned) %a %j"
args[games]='--games 3000 --seed 7'
# More shards than the deck's 6 deals: some shards are empty.
shards[tiny]=8 out[tiny]="$tmp/work/tiny"
args[tiny]='--all-deals --ranks 2 --suits 2'
# A run whose shards fail: the seed is one argument that holds a ';'.
shards[bad]=2 out[bad]="$tmp/work/bad"
declare -A array_job merge_job

for name in "${names[@]}"; do
  if [ "$name" = bad ]; then
    run=(--games 300 --seed '7; touch pwned')
  else
    read -ra run <<<"${args[$name]}"
  fi
  if ! reply=$("$submit" --shards "${shards[$name]}" --out "${out[$name]}" --warplay "$warplay" -- "${run[@]}"); then
    echo "FAIL: submit refused the $name run"
    exit 1
  fi
  printf '%s\n' "$reply" | sed "s/^/  $name: /"
  array_job[$name]=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$reply")
  merge_job[$name]=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' <<<"$reply")
  [ -n "${array_job[$name]}" ] && [ -n "${merge_job[$name]}" ] || { echo "FAIL: no job ids in submit's reply"; exit 1; }
done

# The same runs in one process, while the cluster works.
for name in "${good[@]}"; do
  read -ra run <<<"${args[$name]}"
  mkdir "$tmp/work/one-$name"
  "$warplay" "${run[@]}" --json "$tmp/work/one-$name/merged.json" >"$tmp/work/one-$name/summary.txt"
done

# Every merge job leaves the queue (done or cancelled) within the bound.
deadline=$((SECONDS + 60))
ids=$(IFS=,; echo "${array_job[*]},${merge_job[*]}")
while [ -n "$(squeue -h -j "$ids" -o %i 2>/dev/null)" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "FAIL: jobs still queued after 60 s:"
    squeue -j "$ids"
    show_logs
    exit 1
  fi
  sleep 0.2
done
echo "jobs done after $((SECONDS - started)) s"

# The states of a job's tasks, one word per line.
states_of() {
  scontrol -o show job "$1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
}

# A run's merged results against its one-process run, byte for byte.
check_merged() {
  local name=$1 dir=${out[$1]} file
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
  [ ! -e "$dir/summary.txt.part" ] && [ ! -e "$dir/merged.json.part" ] || fail "$name: .part files left behind"
}
for name in "${good[@]}"; do
  check_merged "$name"
done

# The failed run: its shards fail, Slurm cancels the merge, no result is
# written, and warplay was handed the seed as one argument.
[ "$(states_of "${array_job[bad]}" | sort -u)" = FAILED ] ||
  fail "bad: shard tasks ended $(states_of "${array_job[bad]}" | tr '\n' ' '), not FAILED"
[ "$(states_of "${merge_job[bad]}")" = CANCELLED ] ||
  fail "bad: merge job ended $(states_of "${merge_job[bad]}"), not CANCELLED"
[ ! -e "${out[bad]}/summary.txt" ] && [ ! -e "${out[bad]}/merged.json" ] || fail "bad: a result was written"
grep -qF '7; touch pwned' "${out[bad]}/logs/shard-1.log" ||
  fail "bad: warplay's complaint does not quote the seed whole: $(cat "${out[bad]}/logs/shard-1.log")"
[ -z "$(find "$tmp" -name 'pwned*' -print -quit)" ] || fail "an argument was run by a shell"

# The same runs split with GNU parallel on this machine, as the README shows.
for name in "${good[@]}"; do
  read -ra run <<<"${args[$name]}"
  mkdir -p "$tmp/work/parallel-$name/out"
  (
    cd "$tmp/work/parallel-$name"
    PATH=$(dirname "$warplay"):$PATH
    export PARALLEL_HOME=$tmp/parallel-home  # its caches, not in ~/.parallel
    n=${shards[$name]}
    parallel warplay "${run[@]}" --shard {}/"$n" --json out/shard-{}.json ::: $(seq "$n") >parallel.out 2>&1 &&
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
