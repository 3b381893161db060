#!/usr/bin/env bash
# Runs every command of commands.txt through warplay, in order, in one fresh
# scratch folder, and compares the transcript they make with expected.txt
# byte for byte: for each command its exit status, standard output, standard
# error, and the bytes of every file it made or wrote in the scratch folder.
#
#   run.sh WARPLAY SOURCE_DIR            compare; prints a unified diff and
#                                        exits 1 when anything differs
#   run.sh WARPLAY SOURCE_DIR --record   write expected.txt instead
#
# A line of commands.txt is the words after `warplay`, as the shell reads
# them (quotes, and redirections such as `< FILE` to feed standard input,
# which is /dev/null otherwise). @SRC@ in a line stands for SOURCE_DIR. Lines
# that start with # and blank lines are skipped. Later lines may read files
# that earlier lines wrote.
#
# In the transcript each command opens with "=== warplay LINE", and its
# parts follow under "--- exit status N", "--- stdout", "--- stderr" and
# "--- file NAME" (in the order of the names), each holding the bytes as they
# came; "\ no newline at end" follows bytes that do not end in a newline.
# SOURCE_DIR and the scratch folder's own path are shown as @SRC@ and
# @SCRATCH@ wherever they appear, so the transcript is the same in every
# checkout and every run. Standard error is a file, so no progress bar is
# drawn.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 || ( $# -eq 3 && $3 != --record ) ]]; then
  echo "usage: $0 WARPLAY SOURCE_DIR [--record]" >&2
  exit 2
fi
warplay=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source_dir=$(cd "$2" && pwd)
record=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
commands="$here/commands.txt"
expected="$here/expected.txt"
[[ -x $warplay ]] || { echo "$0: '$warplay' is not an executable" >&2; exit 2; }

export LC_ALL=C
export TZ=UTC
unset COLUMNS LINES

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
scratch="$root/scratch"
mkdir "$scratch"
transcript="$root/transcript"
: >"$transcript"

# Appends a section headed "--- $1" with the bytes of file $2, and a mark
# when they do not end in a newline.
section() {
  printf -- '--- %s\n' "$1" >>"$transcript"
  cat "$2" >>"$transcript"
  if [[ -s $2 && -n $(tail -c 1 "$2") ]]; then
    printf '\n\\ no newline at end\n' >>"$transcript"
  fi
}

quoted_source=$(printf '%q' "$source_dir")
count=0
declare -A present=()  # the files of the scratch folder
cd "$scratch"
while IFS= read -r line || [[ -n $line ]]; do
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  count=$((count + 1))
  shell_line=${line//@SRC@/$quoted_source}
  status=0
  (eval "exec \"\$warplay\" $shell_line") </dev/null >"$root/stdout" 2>"$root/stderr" ||
    status=$?

  printf '=== warplay %s\n' "$line" >>"$transcript"
  printf -- '--- exit status %d\n' "$status" >>"$transcript"
  section stdout "$root/stdout"
  section stderr "$root/stderr"
  # The files that are new or were written, in the order of their names,
  # then the files that went away. Every file's time is set back to the
  # epoch after each command, so a file that the next command opens for
  # writing shows as written even when its bytes come out the same.
  declare -A now=()
  written=()
  while IFS=$'\t' read -r name time; do
    now[$name]=1
    [[ $time == 0.0000000000 ]] || written+=("$name")
  done < <(find . -type f -printf '%P\t%T@\n')
  if [[ ${#written[@]} -gt 0 ]]; then
    mapfile -t written < <(printf '%s\n' "${written[@]}" | LC_ALL=C sort)
    for name in "${written[@]}"; do section "file $name" "$name"; done
    touch -d @0 -- "${written[@]}"
  fi
  for name in "${!present[@]}"; do
    [[ -n ${now[$name]:-} ]] || printf -- '--- removed %s\n' "$name" >>"$transcript"
  done
  present=()
  for name in "${!now[@]}"; do present[$name]=1; done
  unset now
done <"$commands"

# The paths that differ from one checkout or run to the next.
SRC="$source_dir" SCRATCH="$scratch" perl -pi -e \
  's/\Q$ENV{SCRATCH}\E/\@SCRATCH\@/g; s/\Q$ENV{SRC}\E/\@SRC\@/g' "$transcript"

if [[ $record == --record ]]; then
  cp "$transcript" "$expected"
  echo "recorded $count commands in $expected"
  exit 0
fi
if ! diff -u --label expected.txt --label actual "$expected" "$transcript"; then
  echo "warplay.transcript: the output of warplay differs from expected.txt (see the diff above)" >&2
  exit 1
fi
echo "warplay.transcript: $count commands, output identical"
