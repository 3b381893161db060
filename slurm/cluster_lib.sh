# shellcheck shell=bash disable=SC2034,SC2154 # sets globals for, and reads tmp of, the test sourcing it
# cluster_lib.sh: the shell functions that the tests which start a Slurm
# cluster of their own share (cluster_test.sh, nodes_test.sh), sourced by
# them. They expect `tmp`, the test's scratch directory, with run/, munge/
# and log/ in it, and `daemons`, the process ids of the daemons the test
# started, in the order they were started.

# Set on sourcing: `here`, this folder; `submit`, slurm/submit in it;
# `started`, the test's start in bash's SECONDS.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
submit=$here/submit
started=$SECONDS

skip() {
  echo "SKIPPED: $*"
  exit 77
}

# Skips unless every program named is on PATH, naming the Debian packages.
need_programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || skip "no $program here (Debian packages: munge slurm-wlm parallel iproute2 util-linux)"
  done
  command -v mungekey >/dev/null || command -v create-munge-key >/dev/null || skip "no munge key tool here"
  [ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs; run this test as root"
}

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

# Cancels the cluster's jobs while slurmctld and slurmd are there to end
# their processes (they belong to this cluster only: SLURM_CONF), waits up
# to 10 s for the queue to empty, then stops the daemons, the last started
# first.
stop_cluster() {
  local i
  [ ${#daemons[@]} -gt 0 ] || return 0
  scancel --full --quiet --user=root 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
    sleep 0.2
  done
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    stop "${daemons[i]}"
  done
  daemons=()
}

# The last lines of the cluster's logs, for a failure.
show_logs() {
  local f
  for f in "$tmp"/log/*; do
    [ -s "$f" ] || continue
    echo "---- ${f#"$tmp"/} (last 25 lines)"
    tail -n 25 "$f"
  done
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

# start_munge [PREFIX...]: makes a key and starts munged with its socket at
# $tmp/run/munge.sock, run through PREFIX (such as `ip netns exec NS`, which
# execs it, so that its process id is munged's); waits up to 5 s for the socket.
start_munge() {
  if command -v mungekey >/dev/null; then
    mungekey --create --keyfile="$tmp/munge/munge.key"
  else
    create-munge-key -f -k "$tmp/munge/munge.key" >/dev/null
  fi
  "$@" munged --foreground --socket="$tmp/run/munge.sock" --key-file="$tmp/munge/munge.key" \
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

# The states of a job's tasks, one word per line.
states_of() {
  scontrol -o show job "$1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The lines of slurm.conf that every test cluster shares: root runs both
# daemons, munge at $tmp/run/munge.sock, state and logs of slurmctld in
# $tmp, no accounting, no cgroups, and a scheduler that starts jobs at once.
# The caller adds the hosts, ports, slurmd's files and the nodes; $1, when
# given, adds to AuthInfo.
common_config() {
  : >"$tmp/plugstack.conf"
  cat <<EOF
ClusterName=wartest
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/run/munge.sock${1:+,$1}
StateSaveLocation=$tmp/state
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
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
EOF
}

# take_warplay ARG...: the test's one argument, WARPLAY, made absolute in
# `warplay`; the usage for anything else, a failure for a file that cannot run.
take_warplay() {
  [ $# -eq 1 ] || { echo "usage: $0 WARPLAY" >&2; exit 2; }
  case $1 in
    /*) warplay=$1 ;;
    *) warplay=$PWD/$1 ;;
  esac
  [ -x "$warplay" ] || { echo "FAIL: '$warplay' is not an executable file"; exit 1; }
}

# wait_for_jobs SECONDS WHAT IDS: waits until the jobs IDS (job ids joined
# by ',') have all left the queue; fails the test, naming WHAT and showing
# the queue and the logs, when they are still there after SECONDS.
wait_for_jobs() {
  local deadline=$((SECONDS + $1))
  while [ -n "$(squeue -h -j "$3" -o %i 2>/dev/null)" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "FAIL: $2 still queued after $1 s:"
      squeue -j "$3" || true
      show_logs
      exit 1
    fi
    sleep 0.2
  done
}
