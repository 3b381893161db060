#!/usr/bin/env bash
# setup_test.sh SETUP: runs the set-up script against stand-ins for
# dpkg-query (reporting chosen packages as missing) and apt-get (recording
# its arguments), as root and as an unprivileged user, and checks what it
# prints, its exit status and what it asks apt-get to do.
set -euo pipefail
# Everything the unprivileged user runs or writes is in a scratch directory
# under /tmp (whatever TMPDIR says), which every user can reach; it runs a
# copy of the script, which may lie where only its owner can enter (a clone
# in a private home, say).
scratch=$(mktemp -d /tmp/setup_test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -m 755 "$scratch/bin"
mkdir -m 1777 "$scratch/log"
setup=$scratch/bin/setup
cp "$1" "$setup"
chmod 755 "$setup"

# dpkg-query -W -f=FORMAT NAME...: as the real one, "ii  NAME" for an
# installed package, "rc  NAME" for a removed one whose configuration files
# are left, nothing (and status 1) for one it has never seen.
cat >"$scratch/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
shift 2
echo "$*" >>"$FAKE_LOG/dpkg-query"
status=0
for p; do
  if [[ " $FAKE_UNKNOWN " == *" $p "* ]]; then
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  elif [[ " $FAKE_REMOVED " == *" $p "* ]]; then
    printf 'rc  %s\n' "$p"
  else
    printf 'ii  %s\n' "$p"
  fi
done
exit $status
EOF
cat >"$scratch/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG/apt-get"
EOF
chmod 755 "$scratch/bin/dpkg-query" "$scratch/bin/apt-get"

failures=0 runs=0 case_failed=0
# fail WHAT DETAIL...: reports one wrong result of the current case.
fail() {
  case_failed=1
  echo "FAILED: $1"
  shift
  printf '  %s\n' "$@"
}
# done_case: counts the current case as passed or failed.
done_case() {
  runs=$((runs + 1))
  failures=$((failures + case_failed))
  case_failed=0
}

# expect NAME AS UNKNOWN REMOVED STATUS OUT ERR APT -- ARGS...
# Runs setup ARGS as AS (root or user) with the packages UNKNOWN and REMOVED
# missing; compares the exit status, standard output, standard error and
# the apt-get calls (one per line) with the expected ones.
expect() {
  local name=$1 as=$2 unknown=$3 removed=$4 want_status=$5 want_out=$6 want_err=$7 want_apt=$8
  shift 9
  rm -f "$scratch/log"/*
  local run=(env PATH="$scratch/bin:$PATH" FAKE_LOG="$scratch/log" FAKE_UNKNOWN="$unknown"
    FAKE_REMOVED="$removed" bash "$setup" "$@")
  if [ "$as" = user ] && [ "$(id -u)" -eq 0 ]; then
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups -- "${run[@]}")
  fi
  local status=0
  (cd "$scratch" && "${run[@]}") >"$scratch/out" 2>"$scratch/err" || status=$?
  local apt=""
  [ -f "$scratch/log/apt-get" ] && apt=$(cat "$scratch/log/apt-get")
  [ "$status" -eq "$want_status" ] || fail "$name: status $status, expected $want_status"
  [ "$(cat "$scratch/out")" = "$want_out" ] || fail "$name: standard output" "$(cat "$scratch/out")"
  [ "$(cat "$scratch/err")" = "$want_err" ] || fail "$name: standard error" "$(cat "$scratch/err")"
  [ "$apt" = "$want_apt" ] || fail "$name: apt-get calls" "$apt"
  done_case
}

nothing=""
missing_cli_munge="setup: missing Debian packages: libcli11-dev munge
setup: install them with
  sudo apt-get install libcli11-dev munge
setup: then run the same command again"

expect "user, nothing missing: silent" user "" "" 0 "$nothing" "" "" -- build lab
expect "user, packages missing: the command to run" user "libcli11-dev" "munge" 1 \
  "$nothing" "$missing_cli_munge" "" -- build lab
expect "user, no groups: build and lab are checked" user "libcli11-dev munge" "" 1 \
  "$nothing" "$missing_cli_munge" "" --
expect "user, a group that needs none of the missing" user "munge libgtest-dev" "" 0 \
  "$nothing" "" "" -- bench lint
expect "user, a package named by two groups is listed once" user "libbenchmark-dev" "" 1 \
  "$nothing" "setup: missing Debian packages: libbenchmark-dev
setup: install them with
  sudo apt-get install libbenchmark-dev
setup: then run the same command again" "" -- bench bench
expect "unknown group" user "" "" 2 "$nothing" "usage: $setup [build|lab|bench|lint|python|package]..." "" -- tests

if [ "$(id -u)" -eq 0 ]; then
  expect "root, nothing missing: no apt-get" root "" "" 0 "$nothing" "" "" -- build lab lint
  expect "root, packages missing: apt-get installs them" root "libcli11-dev" "munge" 0 \
    "setup: installing libcli11-dev munge" "" "update -qq
install -y -qq --no-install-recommends libcli11-dev munge" -- build lab
else
  echo "not root: the branch that installs is not run"
fi

# Which packages each group asks about: the build, the tests and the demo
# need the build group, the War laboratory its own list.
rm -f "$scratch/log"/*
env PATH="$scratch/bin:$PATH" FAKE_LOG="$scratch/log" FAKE_UNKNOWN="" FAKE_REMOVED="" \
  bash "$setup" build lab bench lint python package
asked=" $(cat "$scratch/log/dpkg-query") "
for p in cmake make g++ clang binutils pkgconf libclang-rt-14-dev libgtest-dev libcli11-dev \
         libbenchmark-dev valgrind clang-tidy cppcheck \
         nlohmann-json3-dev zlib1g-dev librsvg2-bin parallel slurm-wlm munge \
         python3-venv python3-setuptools python3-build dpkg-dev lintian mmdebstrap; do
  [[ "$asked" == *" $p "* ]] || fail "setup never asks about $p" "$asked"
done
done_case

echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
