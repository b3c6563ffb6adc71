# shellcheck shell=bash disable=SC2034  # sets variables for the scripts that source it
# Shared by the reliability scripts (sourced, not run): a private work folder per case, the
# failure and skip reports, batch runs of the program with what they leave, the reference
# transform, and the tmux pane that runs the interactive program.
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
socket="$work/tmux.socket"
server_started=
exit_hooks=()
# at_exit COMMAND...: run when the case ends, before the work folder goes (last added first).
at_exit() { exit_hooks=("$(printf '%q ' "$@")" "${exit_hooks[@]}"); }
# KEEP_WORK=1 keeps the work folder, for a look after a failure.
cleanup() {
  local hook
  if [ -n "$server_started" ]; then tm kill-server 2>/dev/null || true; fi
  for hook in "${exit_hooks[@]}"; do eval "$hook" 2>/dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

tm() { tmux -S "$socket" "$@"; }

fail() {
  echo "FAIL [$case]: $*" >&2
  if [ -n "$server_started" ]; then
    echo "--- pane:" >&2
    tm capture-pane -p -t rel >&2 2>/dev/null || true
  fi
  for f in stdout stderr status; do
    if [ -s "$work/$f" ]; then
      echo "--- $f:" >&2
      head -c 2000 "$work/$f" >&2
    fi
  done
  exit 1
}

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

size_of() { stat -L -c %s "$1"; }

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
  cat >"$work/tmux.conf" <<EOF
set -g default-terminal "tmux-256color"
set -g escape-time 0
set -g status off
set -g history-limit 5000
EOF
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
exec sleep 120
EOF
  server_started=1
  LC_ALL=C.UTF-8 tm -u -f "$work/tmux.conf" new-session -d -s rel -x 80 -y 25 "sh $work/run.sh"
}

go() { touch "$work/go"; }

# wait_for DESCRIPTION SECONDS COMMAND...: retries every 10 ms.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while ! "$@"; do
    [ "$SECONDS" -le "$deadline" ] || fail "timed out after ${seconds}s waiting for: $what"
    sleep 0.01
  done
}

pane() { tm capture-pane -p -t rel; }
pane_has() { pane | grep -qF -- "$1"; }
wait_text() { wait_for "'$1' on the screen" "${2:-10}" pane_has "$1"; }
keys() { tm send-keys -t rel "$@"; }
typed() { tm send-keys -t rel -l -- "$1"; }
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
exited() { [ -e "$work/status" ]; }
wait_exit() { wait_for "the program to end" 10 exited; }
expect_exit_status() {
  local got
  got=$(cat "$work/status")
  [ "$got" = "$1" ] || fail "exit status $got, expected $1"
}
pane_flag() { tm display-message -p -t rel "#{$1}"; }

# The terminal is as the program found it: normal screen, cursor shown, modes as before, and
# the shell's own line after the program is written without any colour or attribute.
expect_restored() {
  wait_for "the line after the program" 5 pane_has "AFTER THE PROGRAM"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "the pane is still on the alternate screen"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is hidden"
  cmp -s "$work/modes.before" "$work/modes.after" || fail "terminal modes not restored"
  local line
  line=$(tm capture-pane -e -p -t rel | grep -F "AFTER THE PROGRAM")
  case "$line" in
  *$'\e'*) fail "the line after the program carries attributes: $(printf '%q' "$line")" ;;
  esac
}

# The two title screens and the keyword dialog: CHOICE is Enter, K or D.
to_menu() {
  local choice=$1 keyword=${2:-$KW}
  wait_text "User-Supported Software"
  keys Space
  wait_text "Please send reports and suggestions"
  keys Space
  wait_text "SELECT KEYWORD"
  keys "$choice"
  wait_text "Enter new 8 character (hex) Keyword"
  typed "$keyword"
  keys Enter
  wait_text "Press any key to continue"
  keys Space
  wait_menu
}
wait_menu() { wait_text "Enter Option Letter _"; }

# timer_on: from the menu, T then O, back at the menu.
timer_on() {
  keys t
  wait_text "Press O for Timer on"
  keys o
  wait_menu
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
