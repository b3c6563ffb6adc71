# shellcheck shell=bash disable=SC2034  # sets variables for the scripts that source it
# Shared by the reliability scripts (sourced, not run): a private work folder per case, the
# failure and skip reports, batch runs of the program with what they leave, the reference
# transform, and the interactive program in a tmux pane (the pane itself: tests/support/tmux.sh).
#
# The sourcing script sets: bin (the program), reference (reference_transform), case.
: "${bin:?}" "${reference:?}" "${case:?}"
# Exit status of a case: 0 passed, 1 failed, 77 skipped (the machine does not allow it).

set -euo pipefail

# A case that mounts file systems sets private_mounts=1 before sourcing: the script runs again
# in a mount namespace of its own, so nothing it mounts is seen outside or outlives it.
if [ -n "${private_mounts:-}" ] && [ -z "${RELIABILITY_IN_NAMESPACE:-}" ]; then
  if command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
    RELIABILITY_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
  fi
  echo "SKIP [$case]: no private mount namespace here (unshare -m refused or missing)"
  exit 77
fi

# The keyword of every run, and the one that must never show.
readonly KW=5C3E9A71

# The real path: strace's -P and /proc's fd links name files by it.
work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-rel.XXXXXX")")
chmod 755 "$work"  # an unprivileged run must reach its own folder inside
# The pane, its failure report and the roads through the program's first screens.
session=rel
report_files="stdout stderr status"
after_line="AFTER THE PROGRAM"
# shellcheck source=../support/tmux.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/tmux.sh"

skip() {
  echo "SKIP [$case]: $*"
  exit 77
}

pass() { echo "PASS [$case]${1:+: $1}"; }

# mount_small_tmpfs DIR SIZE: a tmpfs of SIZE at DIR (made), unmounted when the case ends.
mount_small_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tarnwell-test "$1" 2>/dev/null || skip "mounting a tmpfs is refused here"
  at_exit umount "$1"
}

# need COMMAND...: skips the case when one of the commands is missing.
need() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null || skip "$c is not installed"
  done
}

# strace's fault injection, aimed at one file by -P: strace names a descriptor's file through
# /proc, which a process that may not be dumped (as this program is) shows to root only.
# The leak checker of a sanitized build cannot work under ptrace: a case that traces the
# program runs it without.
need_strace() {
  need strace
  [ "$(id -u)" = 0 ] || skip "strace can aim at the program's files only as root"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# A build with sanitizers says nothing about memory use and is too slow for some sizes.
sanitized() { [ -n "${TARNWELL_SANITIZED:-}" ]; }

# Runs as a user whom permission bits bind: root bypasses them, so as root the prefix runs the
# command as nobody; any other user is bound already. $unprivileged_uid is who it runs as.
if [ "$(id -u)" = 0 ]; then
  unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  unprivileged_uid=65534
else
  unprivileged=()
  unprivileged_uid=$(id -u)
fi

# random_file PATH BYTES
random_file() { head -c "$2" /dev/urandom >"$1"; }
# input_fixture SIZE: IN.BIN of SIZE random bytes in the work folder, and a copy of it that
# input_untouched compares with.
input_fixture() {
  random_file "$work/IN.BIN" "$1"
  cp "$work/IN.BIN" "$work/input.orig"
}
input_untouched() { expect_same "$work/IN.BIN" "$work/input.orig" "the input was changed"; }

size_of() { stat -L -c %s "$1"; }

# past_first_chunk PID: process PID has written a whole chunk of 1 MiB, by any thread to any
# file (a count shown to root only).
past_first_chunk() {
  [ "$(awk '/^wchar:/ { print $2 }' /proc/"$1"/io 2>/dev/null || echo 0)" -ge $((1 << 20)) ]
}

# ---------------------------------------------------------------------------------------------
# Batch runs.

# Closes every descriptor above 2 in the calling (sub)shell: the program starts with standard
# input, output and error only, whatever the test runner left open.
close_inherited() {
  local entry fd
  for entry in /proc/"$BASHPID"/fd/*; do
    fd=${entry##*/}
    if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
  done
}

# batch IN OUT [PREFIX...]: runs the program with /KW= /FI= /FO= in the work folder, under the
# prefix command if one is given (strace, prlimit, setpriv...). Leaves $status, and stdout and
# stderr in $work/stdout, $work/stderr. Standard input is empty.
batch() {
  local in=$1 out=$2
  shift 2
  set +e
  (
    cd "$work" && close_inherited
    exec "$@" "$bin" "/KW=$KW" "/FI=$in" "/FO=$out" </dev/null >"$work/stdout" 2>"$work/stderr"
  )
  status=$?
  set -e
}

# expect_report ERROR LINE: the run ended with status 2 and the one-line report of that error
# at that numbered line: "tarnwell: FILE: reason (error N, words, at line M)".
expect_report() {
  [ "$status" = 2 ] || fail "exit status $status, expected 2 with error $1 at line $2"
  grep -q "^tarnwell: .*: .* (error $1, [a-z /]*, at line $2)" "$work/stderr" ||
    fail "expected '(error $1, ..., at line $2)' on stderr, got: $(cat "$work/stderr")"
}

expect_success() {
  [ "$status" = 0 ] || fail "exit status $status, expected 0: $(cat "$work/stderr")"
  [ ! -s "$work/stderr" ] || fail "a successful run wrote to stderr: $(cat "$work/stderr")"
}

# expect_same FILE FILE DESCRIPTION
expect_same() { cmp -s "$1" "$2" || fail "$3 ($1 differs from $2)"; }

# reference_of FILE [OFFSET] >OUT: the transform of FILE's bytes as the stream from OFFSET.
reference_of() { "$reference" "$KW" "${2:-0}" <"$1"; }

# expect_transform OUT IN: OUT holds exactly the transform of IN.
expect_transform() {
  reference_of "$2" >"$work/.expected"
  cmp -s "$1" "$work/.expected" || fail "$1 is not the transform of $2"
  rm -f "$work/.expected"
}

# expect_written_prefix OUT IN: OUT holds the transform of the first bytes of IN, as many as
# were written before the job stopped, and nothing else; prints how many.
expect_written_prefix() {
  local n
  n=$(size_of "$1")
  head -c "$n" "$2" | "$reference" "$KW" 0 >"$work/.expected"
  cmp -s "$1" "$work/.expected" || fail "the $n bytes written to $1 are not the transform of $2's"
  rm -f "$work/.expected"
  echo "$n"
}

# ---------------------------------------------------------------------------------------------
# The interactive program in an 80 x 25 tmux pane.
#
# The pane runs a small shell script: it waits for the test to say go (so that pipe-pane can be
# attached first), records the terminal's modes, starts the program with the given environment
# and prefix (its pid in $work/pid, stderr in $work/stderr), records the exit status and the
# modes again, prints a line of its own, and stays so the pane can be read.

need_tmux() { need tmux; }
program_args=()

# start_program [VAR=value... | -u VAR...] [-- PREFIX...]: a fresh server and pane. The
# program's own arguments, if any, are the array program_args.
start_program() {
  local envs=() prefix=()
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
      shift
      prefix=("$@")
      break
    fi
    envs+=("$1")
    shift
  done
  if [ -n "$server_started" ]; then tm kill-server 2>/dev/null || true; fi
  rm -f "$work/pid" "$work/status" "$work/stderr" "$work/go" "$work/modes.before" \
    "$work/modes.after"
  # Arguments are quoted for the script with printf %q.
  local quoted_env="" quoted_prefix="" a
  for a in "${envs[@]}"; do quoted_env+=" $(printf '%q' "$a")"; done
  for a in "${prefix[@]}"; do quoted_prefix+=" $(printf '%q' "$a")"; done
  local quoted_args=""
  for a in "${program_args[@]}"; do quoted_args+=" $(printf '%q' "$a")"; done
  cat >"$work/run.sh" <<EOF
cd "$work"
while [ ! -e "$work/go" ]; do sleep 0.01; done
stty -g >"$work/modes.before"
sh -c 'echo \$\$ >"$work/pid"; exec "\$@"' sh env$quoted_env$quoted_prefix "$bin"$quoted_args 2>"$work/stderr"
echo \$? >"$work/status.tmp"
stty -g >"$work/modes.after"
mv "$work/status.tmp" "$work/status"
echo "AFTER THE PROGRAM"
$pane_drawn_mark
exec sleep 120
EOF
  new_pane tmux-256color "history-limit 5000"
}

go() { touch "$work/go"; }

# The program's pid; when it runs under a prefix (strace), the prefix's child that is the program.
program_pid() {
  local pid child
  pid=$(cat "$work/pid")
  if [ "$(readlink /proc/"$pid"/exe)" != "$bin" ]; then
    # shellcheck disable=SC2013  # the file is one line of pids
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
      [ "$(readlink /proc/"$child"/exe)" = "$bin" ] && pid=$child
    done
  fi
  echo "$pid"
}
# The program may not be dumped, so its descriptors are shown to root only.
need_root_for_descriptors() {
  [ "$(id -u)" = 0 ] || skip "the program's descriptors are shown to root only"
}

# The program's open descriptors, one "fd -> target" a line, in order.
open_files() {
  local pid fd
  pid=$(program_pid)
  [ -r /proc/"$pid"/fd ] || fail "the descriptors of process $pid cannot be read"
  for fd in /proc/"$pid"/fd/*; do
    echo "${fd##*/} -> $(readlink "$fd" 2>/dev/null || echo gone)"
  done | sort -n
}

# The resident memory of the program in KiB.
resident_kib() { awk '/^VmRSS:/ { print $2 }' /proc/"$(program_pid)"/status; }
