#!/usr/bin/env bash
# nodes_test.sh WARPLAY: a Slurm cluster of three compute nodes on this
# machine loses one while a sharded census runs on it, and the census still
# merges byte for byte into the result of the same run in one process.
#
# Each node is a network namespace of its own, with its address on a bridge
# and its host name in a UTS namespace of its own, running a slurmd;
# slurmctld and munged run in a fourth namespace, which holds the bridge.
# Nothing of it touches this machine's own network: the test's Slurm
# commands (and slurm/submit's sbatch) run in the controller's namespace,
# through wrappers put first on PATH. The scratch directory is the shared
# file system of the cluster. Every daemon is a child of this script,
# stopped by its process id on every way out; then every process left in
# the namespaces is killed and the namespaces (with the bridge and the veth
# pairs in them) are deleted.
#
# The census: a range of the deals of 5 x 4, sized from a timed sample of
# this warplay so that each shard plays for a few seconds (under a
# sanitizer too), in 18 shards of one CPU each over the nodes' 6 CPUs. Once
# both CPUs of node2 run shards, every process of node2's namespace is
# killed. slurmctld finds the node gone after SlurmdTimeout, marks it down
# and requeues its tasks, which slurm/submit's array job allows (--requeue);
# they are played again from the start on the other nodes, and the merge job,
# which waits for every task, merges them all. Then a second census is
# cancelled (scancel) while four of its shards run, and sent again with
# slurm/submit --resume: the stopped shards go on from what they kept, and
# its merge too is byte for byte the run in one process.
#
# Exit status: 0 when every check held, 1 when one failed, 77 (skipped) when
# this machine cannot run the cluster: a program is missing, the script is
# not root, namespaces or their links cannot be made, or a daemon was
# refused a permission.
set -euo pipefail

# shellcheck source=cluster_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/cluster_lib.sh"
take_warplay "$@"
need_programs munged slurmctld slurmd sbatch squeue scontrol sinfo scancel ip nsenter unshare hostname

nodes=3
cpus=2        # of each node
shards=18
victim=node2
net=10.213.7  # the bridge's network, which exists only in the namespaces
ctl_ns=warnodes$$-ctl
node_ns=()
for ((k = 1; k <= nodes; k++)); do
  node_ns+=("warnodes$$-n$k")
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/slurm-nodes.XXXXXX")
chmod 755 "$tmp"
mkdir -m 755 "$tmp/run" "$tmp/bin"
mkdir -m 700 "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/work"
export SLURM_CONF=$tmp/slurm.conf
daemons=()
made_ns=()
one=''  # the run in one process, while it runs

# Every process still in a namespace of the test killed, waited for (up to
# 5 s), and the namespace deleted.
remove_namespaces() {
  local ns i pids
  for ns in "${made_ns[@]}"; do
    for ((i = 0; i < 50; i++)); do
      pids=$(ip netns pids "$ns" 2>/dev/null) || break
      [ -n "$pids" ] || break
      # shellcheck disable=SC2086
      kill -KILL $pids 2>/dev/null || true
      sleep 0.1
    done
    ip netns del "$ns" 2>/dev/null || echo "could not delete the namespace $ns" >&2
  done
  made_ns=()
}

cleanup() {
  local status=$?
  trap - EXIT
  if [ -n "$one" ]; then
    [ ! -s "$tmp/work/one/pid" ] || stop "$(cat "$tmp/work/one/pid")"
    stop "$one"
  fi
  stop_cluster
  remove_namespaces
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The namespaces and their network: a bridge in the controller's, with its
# address, and a veth pair to each node's (eth0 there, with the node's
# address). A machine that cannot make them skips the test.
# in_ns NS PROGRAM ARG...: PROGRAM run in the network namespace NS (and
# nothing else changed: ip netns exec would mount a sysfs of its own, which
# hides the cgroup file system that slurmd reads); nsenter execs it.
in_ns() {
  local ns=$1
  shift
  nsenter --net="/run/netns/$ns" "$@"
}
make_network() {
  local k ns
  ip netns add "$ctl_ns" 2>"$tmp/log/ip.err" || skip "cannot make a network namespace: $(cat "$tmp/log/ip.err")"
  made_ns+=("$ctl_ns")
  in_ns "$ctl_ns" unshare --uts true 2>"$tmp/log/ip.err" || skip "cannot make a UTS namespace: $(cat "$tmp/log/ip.err")"
  {
    ip -n "$ctl_ns" link set lo up &&
      ip -n "$ctl_ns" link add br0 type bridge &&
      ip -n "$ctl_ns" addr add "$net.1/24" dev br0 &&
      ip -n "$ctl_ns" link set br0 up
  } 2>"$tmp/log/ip.err" || skip "cannot make a bridge in a namespace: $(cat "$tmp/log/ip.err")"
  for ((k = 1; k <= nodes; k++)); do
    ns=${node_ns[k - 1]}
    ip netns add "$ns"
    made_ns+=("$ns")
    {
      ip -n "$ns" link set lo up &&
        ip -n "$ctl_ns" link add "veth$k" type veth peer name eth0 netns "$ns" &&
        ip -n "$ctl_ns" link set "veth$k" master br0 up &&
        ip -n "$ns" addr add "$net.$((10 + k))/24" dev eth0 &&
        ip -n "$ns" link set eth0 up
    } 2>"$tmp/log/ip.err" || skip "cannot link namespaces with veth: $(cat "$tmp/log/ip.err")"
  done
}

# The test's Slurm commands, run in the controller's namespace.
wrap_clients() {
  local program real
  for program in sbatch squeue scontrol sinfo scancel; do
    real=$(command -v "$program")
    printf '#!/bin/sh\nexec %s --net=/run/netns/%s %s "$@"\n' "$(command -v nsenter)" "$ctl_ns" "$real" >"$tmp/bin/$program"
    chmod 755 "$tmp/bin/$program"
  done
  PATH=$tmp/bin:$PATH
}

# A node is declared down 6 s after its last answer (slurmctld pings every
# third of that); batch jobs may be requeued; a node that was down stays
# down until it registers again.
write_config() {
  local k
  {
    common_config cred_expire=5
    cat <<EOF
SlurmctldHost=ctl($net.1)
SlurmctldPort=6817
SlurmdPort=6818
SlurmdSpoolDir=$tmp/spool/%n
SlurmdPidFile=$tmp/run/slurmd-%n.pid
SlurmdLogFile=$tmp/log/slurmd-%n.log
SlurmdTimeout=6
MessageTimeout=3
JobRequeue=1
ReturnToService=1
EOF
    for ((k = 1; k <= nodes; k++)); do
      echo "NodeName=node$k NodeAddr=$net.$((10 + k)) CPUs=$cpus State=UNKNOWN"
    done
    echo "PartitionName=war Nodes=node[1-$nodes] Default=YES MaxTime=INFINITE State=UP"
  } >"$SLURM_CONF"
}

# `ns NAME PROGRAM ARG...`: PROGRAM run in the namespace ns with the host
# name NAME, as this script's child (nsenter, unshare and sh each exec the next).
start_in() {
  local ns=$1 name=$2
  shift 2
  # shellcheck disable=SC2016 # the words are sh's to expand
  in_ns "$ns" unshare --uts sh -c 'hostname "$0" && exec "$@"' "$name" "$@" >>"$tmp/log/$name.out" 2>&1 &
  daemons+=($!)
}

declare -A slurmd_of=()
start_slurm() {
  local k i idle
  write_config
  start_in "$ctl_ns" ctl slurmctld -D -i -f "$SLURM_CONF"
  for ((k = 1; k <= nodes; k++)); do
    mkdir -m 700 "$tmp/spool/node$k"
    start_in "${node_ns[k - 1]}" "node$k" slurmd -D -N "node$k" -f "$SLURM_CONF"
    slurmd_of[node$k]=${daemons[-1]}
  done
  for ((i = 0; i < 150; i++)); do
    for pid in "${daemons[@]}"; do
      alive "$pid" || daemon_died "a daemon (process $pid)"
    done
    idle=$(sinfo -h -N -t idle -o %N 2>/dev/null | sort -u | wc -l)
    [ "$idle" -eq "$nodes" ] && return 0
    sleep 0.2
  done
  echo "FAIL: the nodes were not all idle in 30 s:"
  sinfo -N || true
  show_logs
  exit 1
}

make_network
wrap_clients
start_munge in_ns "$ctl_ns"
start_slurm
echo "cluster up after $((SECONDS - started)) s: $(sinfo -h -o '%P %D nodes %c CPUs each %t')"

# The census's size: deals of 5 x 4 that a shard plays in about 4 s on one
# thread of this warplay, from a timed sample.
sample=500000
t0=$EPOCHREALTIME
"$warplay" --all-deals --ranks 5 --suits 4 --deals "$sample" --jobs 1 --quiet
t1=$EPOCHREALTIME
micros=$((10#${t1//[.,]/} - 10#${t0//[.,]/}))  # the locale's decimal mark taken off
((micros > 0)) || micros=1
deals=$((sample * 4000000 * shards / micros))
((deals >= shards * 1000)) || deals=$((shards * 1000))
census=(--all-deals --ranks 5 --suits 4 --deals "$deals")

cd "$tmp/work"
out=$tmp/work/census
reply=$("$submit" --shards "$shards" --cpus-per-task 1 --out "$out" --warplay "$warplay" -- "${census[@]}" --jobs 1) ||
  { echo "FAIL: submit refused the census"; exit 1; }
printf '%s\n' "$reply" | sed 's/^/  /'
array_job=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$reply")
merge_job=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' <<<"$reply")
if [ -z "$array_job" ] || [ -z "$merge_job" ]; then
  echo "FAIL: no job ids in submit's reply"
  exit 1
fi
echo "census: $deals deals of 5 x 4 in $shards shards"

# The same run in one process, on two threads, while the cluster works:
# started in a subshell that waits for it and writes its exit status to
# one/status, which is how its end is seen. A wait on its pid from here
# would not do: on a busy machine the pids wrap round within the run, and
# bash forgets a finished child's status once it starts another child that
# has the same pid.
start_one() {
  rm -rf one && mkdir one
  (
    "$warplay" "${census[@]}" --jobs 2 --json one/merged.json >one/summary.txt 2>one/err &
    echo $! >one/pid
    status=0
    wait $! || status=$?
    echo "$status" >one/status.part && mv one/status.part one/status
  ) &
  one=$!
}
start_one

# Waits up to 120 s for the run in one process to end, which must succeed.
finish_one() {
  local i
  for ((i = 0; i < 1200; i++)); do
    [ -e one/status ] && break
    sleep 0.1
  done
  [ -e one/status ] || { echo "FAIL: the run in one process still runs after 120 s"; exit 1; }
  [ "$(cat one/status)" = 0 ] || { echo "FAIL: the run in one process failed: $(cat one/err)"; exit 1; }
  wait "$one" 2>/dev/null || true
  one=''
}

# The shards on the victim once both its CPUs have been taken for a second
# (so that they have made their files), then every process of its
# namespace killed.
deadline=$((SECONDS + 60))
lost=()
while :; do
  mapfile -t lost < <(squeue -h -t R -w "$victim" -j "$array_job" -o '%K %M' 2>/dev/null |
    awk '$2 !~ /^0:00$/ { print $1 }' | sort -n)
  [ "${#lost[@]}" -lt "$cpus" ] || break
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "FAIL: $victim ran no $cpus shards in 60 s"
    squeue || true
    show_logs
    exit 1
  fi
  sleep 0.1
done
killed_at=$SECONDS
victim_ns=${node_ns[${victim#node} - 1]}
for ((i = 0; i < 50; i++)); do
  pids=$(ip netns pids "$victim_ns")
  [ -n "$pids" ] || break
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
  sleep 0.1
done
[ -z "$(ip netns pids "$victim_ns")" ] || { echo "FAIL: processes of $victim outlived SIGKILL"; exit 1; }
wait "${slurmd_of[$victim]}" 2>/dev/null || true
temps=$(find "$out" -maxdepth 1 -name ".shard-*.json.$victim.*" | wc -l)
echo "killed every process of $victim after $((SECONDS - started)) s, while it ran shards ${lost[*]}," \
  "which left $temps temporary file(s)"

# Slurm finds the node gone and marks it down.
deadline=$((SECONDS + 60))
until [[ $(sinfo -h -n "$victim" -o %t 2>/dev/null) == down* ]]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "FAIL: $victim not marked down 60 s after it was killed: $(sinfo -h -n "$victim" -o %t)"
    show_logs
    exit 1
  fi
  sleep 0.2
done
down_after=$((SECONDS - killed_at))
echo "$victim marked down $down_after s after it was killed"

# Every task and the merge leave the queue within the bound.
wait_for_jobs 120 "the census's jobs" "$array_job,$merge_job"
echo "jobs done after $((SECONDS - started)) s"
finish_one


# A field of each task of the array job: "TASK VALUE" a line.
task_field() {
  scontrol -o show job "$array_job" |
    sed -n "s/.*ArrayTaskId=\([0-9]*\) .*[[:space:]]$1=\([^[:space:]]*\).*/\1 \2/p" | sort -n
}
[ "$(states_of "$array_job" | sort -u)" = COMPLETED ] ||
  fail "not every shard task completed: $(states_of "$array_job" | tr '\n' ' ')"
[ "$(states_of "$merge_job")" = COMPLETED ] ||
  fail "the merge job ended $(states_of "$merge_job"): $(cat "$out/logs/merge.log" 2>/dev/null)"

# The lost shards were requeued and played again on another node; the
# others ran once.
declare -A restarts host
while read -r task value; do restarts[$task]=$value; done < <(task_field Restarts)
while read -r task value; do host[$task]=$value; done < <(task_field BatchHost)
again=()
for ((s = 1; s <= shards; s++)); do
  lost_here=false
  for t in "${lost[@]}"; do [ "$t" != "$s" ] || lost_here=true; done
  if $lost_here; then
    [ "${restarts[$s]:-0}" -ge 1 ] || fail "shard $s, lost with $victim, was not requeued (Restarts=${restarts[$s]:-none})"
    [ "${host[$s]:-}" != "$victim" ] || fail "shard $s ended on $victim, which was down"
    again+=("$s on ${host[$s]:-?}")
  else
    [ "${restarts[$s]:-}" = 0 ] || fail "shard $s was restarted (Restarts=${restarts[$s]:-none}) but was not on $victim"
  fi
done

# Whole results only: one shard file per shard, nothing else left in the
# out directory (no temporary of a killed shard), and the merge byte for
# byte the run in one process.
for ((s = 1; s <= shards; s++)); do
  [ -s "$out/shard-$s.json" ] || fail "no shard-$s.json"
done
left=$(find "$out" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vxE 'shard-[0-9]+\.json|merged\.json|summary\.txt|logs' || true)
[ -z "$left" ] || fail "left in the out directory: $(tr '\n' ' ' <<<"$left")"
[ "$(find "$out" -maxdepth 1 -name 'shard-*' | wc -l)" -eq "$shards" ] || fail "not $shards shard files: $(ls "$out")"
for file in summary.txt merged.json; do
  if ! cmp -s "one/$file" "$out/$file"; then
    fail "$file of the census on the cluster differs from one process"
    diff "one/$file" "$out/$file" | head -n 20 || true
  fi
done

# A census cancelled while its shards run, then sent again into its out
# directory with submit --resume: the shards that scancel's SIGTERM stopped
# go on from what they kept, the others are played, and the merge is byte
# for byte the run in one process.
census=(--all-deals --ranks 5 --suits 4 --deals $((deals / 3)))
out=$tmp/work/cancelled
again_cmd=("$submit" --shards 6 --cpus-per-task 1 --out "$out" --warplay "$warplay")
reply=$("${again_cmd[@]}" -- "${census[@]}" --jobs 1) || { echo "FAIL: submit refused the second census"; exit 1; }
array_job=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$reply")
merge_job=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' <<<"$reply")
start_one
running=$(( (nodes - 1) * cpus ))
deadline=$((SECONDS + 60))
until [ "$(squeue -h -t R -j "$array_job" -o %M 2>/dev/null | grep -cv '^0:00$')" -ge "$running" ]; do
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: the second census did not run $running shards in 60 s"; squeue || true; exit 1; }
  sleep 0.1
done
scancel "$array_job" "$merge_job"
wait_for_jobs 60 "the cancelled census" "$array_job,$merge_job"
# Each stopped shard's summary says so; those whose deals pair with mirrors
# across the stop may keep nothing ("interrupted before deal K finished").
stopped=$(grep -l '^interrupted ' "$out"/logs/shard-*.log 2>/dev/null | wc -l)
kept=$(grep -l '^interrupted after' "$out"/logs/shard-*.log 2>/dev/null | wc -l)
[ "$stopped" -ge "$running" ] || fail "not every running shard of the cancelled census was stopped: $(cat "$out"/logs/shard-*.log)"
[ "$kept" -ge 1 ] || fail "no shard of the cancelled census kept what it played: $(cat "$out"/logs/shard-*.log)"
reply=$("${again_cmd[@]}" --resume -- "${census[@]}" --jobs 1) || { echo "FAIL: submit --resume refused the cancelled census"; exit 1; }
array_job=$(sed -n 's/^array job \([0-9]*\):.*/\1/p' <<<"$reply")
merge_job=$(sed -n 's/^merge job \([0-9]*\):.*/\1/p' <<<"$reply")
wait_for_jobs 60 "the resumed census" "$array_job,$merge_job"
finish_one

[ "$(states_of "$merge_job")" = COMPLETED ] ||
  fail "the resumed census's merge ended $(states_of "$merge_job"): $(cat "$out/logs/merge.log" 2>/dev/null)"
for file in summary.txt merged.json; do
  cmp -s "one/$file" "$out/$file" || fail "$file of the resumed census differs from one process"
done
echo "a census cancelled with $stopped of its 6 shards stopped mid-way ($kept keeping what they played)," \
  "resumed with submit --resume: merged byte for byte as one process"

echo "took $((SECONDS - started)) s"
if [ "$failures" -gt 0 ]; then
  show_logs
  echo "$failures check(s) failed"
  exit 1
fi
echo "$nodes nodes, $victim lost mid-run: Slurm marked it down after $down_after s and requeued its" \
  "shards ${lost[*]}, played again from the start (shard ${again[*]}); the merge of all $shards" \
  "shards is byte for byte the run in one process, and the $temps temporaries of the lost shards are gone"
