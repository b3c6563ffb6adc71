# shellcheck shell=bash disable=SC2034  # sets variables for the scripts that source it
# The tmux side of the end-to-end and reliability scripts (sourced, not run): a private tmux
# server per pane in the case's own folder, the 80 x 25 pane read back, keys sent, waits with a
# deadline, the failure report, the terminal's state after the program, and the roads through
# the program's first screens and a file job.
#
# The sourcing script sets: work (the case's private folder) and case (its name). It may set
# session (the pane's session name), report_files (the files of $work a failure shows) and
# after_line (the line its pane script prints once the program has ended).
: "${work:?}" "${case:?}"
session=${session:-pane}
report_files=${report_files:-stdout stderr status log}
after_line=${after_line:-}
socket=
server_started=
servers=0
exit_hooks=()
# How long a wait on the pane or the program lasts before the case fails, unless the caller
# says: far more than any state takes to come on a loaded machine, less than the case's
# timeout.
wait_seconds=20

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
  local f
  echo "FAIL [$case]: $*" >&2
  if [ -n "$server_started" ]; then
    echo "--- pane:" >&2
    tm capture-pane -p -t "$session" >&2 2>/dev/null || true
  fi
  for f in $report_files; do
    if [ -s "$work/$f" ]; then
      echo "--- $f:" >&2
      head -c 2000 "$work/$f" >&2
    fi
  done
  exit 1
}

# new_pane TERM [TMUX_OPTION...]: a fresh server whose 80 x 25 pane runs $work/run.sh, which
# the caller has written; it ends the program's part with a line $pane_drawn_mark. Each server
# has a socket of its own (private, and gone with the work folder): a new one on the socket of
# the last could meet that server still shutting down.
new_pane() {
  local term=$1 option
  shift
  if [ -n "$server_started" ]; then tm kill-server 2>/dev/null || true; fi
  servers=$((servers + 1))
  socket=$work/tmux.$servers.socket
  {
    echo "set -g default-terminal \"$term\""
    echo "set -g escape-time 0"
    echo "set -g status off"
    for option in "$@"; do echo "set -g $option"; done
  } >"$work/tmux.conf"
  server_started=1
  LC_ALL=C.UTF-8 tm -u -f "$work/tmux.conf" new-session -d -s "$session" -x 80 -y 25 \
    "sh $work/run.sh"
}

# wait_for DESCRIPTION SECONDS COMMAND...: retries COMMAND every 10 ms until it succeeds.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while ! "$@"; do
    [ "$SECONDS" -le "$deadline" ] || fail "timed out after ${seconds}s waiting for: $what"
    sleep 0.01
  done
}

pane() { tm capture-pane -p -t "$session"; }
# row N: row N of the pane (1 to 25), without trailing blanks.
row() { tm capture-pane -p -t "$session" -S $(($1 - 1)) -E $(($1 - 1)); }
coloured_row() { tm capture-pane -e -p -t "$session" -S $(($1 - 1)) -E $(($1 - 1)); }
row_is() { [ "$(row "$1")" = "$2" ]; }
pane_has() { pane | grep -qF -- "$1"; }
pane_flag() { tm display-message -p -t "$session" "#{$1}"; }
# wait_row N TEXT [SECONDS] and wait_text TEXT [SECONDS]: $wait_seconds unless told.
wait_row() { wait_for "row $1 to read '$2'" "${3:-$wait_seconds}" row_is "$1" "$2"; }
wait_text() { wait_for "'$1' on the screen" "${2:-$wait_seconds}" pane_has "$1"; }
keys() { tm send-keys -t "$session" "$@"; }
typed() { tm send-keys -t "$session" -l -- "$1"; }

# The pane script writes the program's exit status to $work/status in one step, last, and
# after the program it prints $pane_drawn_mark, which sets the pane's title: tmux sets it only
# once it has drawn all the program wrote before, which can lag behind the status on a loaded
# machine. So an ended program's last screen is in the pane.
pane_drawn_mark='printf "\033]2;drawn\007"'
exited() { [ -s "$work/status" ] && [ "$(pane_flag pane_title)" = drawn ]; }
wait_exit() { wait_for "the program to end" "${1:-$wait_seconds}" exited; }
expect_exit_status() {
  local got
  got=$(cat "$work/status")
  [ "$got" = "$1" ] || fail "exit status $got, expected $1"
}

# The terminal is as the program found it: normal screen, cursor shown, cursor keys in normal
# mode, the modes the pane script recorded before and after the same; and where the pane script
# prints $after_line, that line comes without any colour or attribute.
expect_restored() {
  if [ -n "$after_line" ]; then
    wait_for "the line after the program" "$wait_seconds" pane_has "$after_line"
  fi
  [ "$(pane_flag alternate_on)" = 0 ] || fail "the pane is still on the alternate screen"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is hidden"
  [ "$(pane_flag keypad_cursor_flag)" = 0 ] || fail "the cursor keys are left in application mode"
  cmp -s "$work/modes.before" "$work/modes.after" || fail "terminal modes not restored"
  if [ -n "$after_line" ]; then
    local line
    line=$(tm capture-pane -e -p -t "$session" | grep -F "$after_line")
    case "$line" in
    *$'\e'*) fail "the line after the program carries attributes: $(printf '%q' "$line")" ;;
    esac
  fi
}

# ---------------------------------------------------------------------------------------------
# The program's roads.

wait_menu() { wait_text "Enter Option Letter _"; }

# to_menu CHOICE [KEYWORD]: both title screens and the keyword dialog with the display choice
# CHOICE (Enter, K or D) and KEYWORD (default $KW), to the menu.
to_menu() {
  local choice=$1 keyword=${2:-${KW:?}}
  wait_row 4 "                          User-Supported Software"
  row_is 2 "                               KORVAN Shareware" || fail "row 2 of the first title"
  keys Space
  wait_row 2 "                                    TARNWELL"
  wait_text "Please send reports and suggestions"
  keys Space
  keyword_dialog "$choice" "$keyword"
  wait_menu
}

# keyword_dialog CHOICE KEYWORD: the keyword dialog, from its first question to the key that
# leaves it.
keyword_dialog() {
  wait_text "SELECT KEYWORD"
  keys "$1"
  wait_text "Enter new 8 character (hex) Keyword"
  typed "$2"
  keys Enter
  wait_text "Press any key to continue"
  keys Space
}

# timer_on: from the menu, T then O, back at the menu.
timer_on() {
  keys t
  wait_text "Press O for Timer on"
  keys o
  wait_menu
}

# start_file_job IN OUT: from the menu, F and both names as typed.
start_file_job() {
  keys f
  wait_text "Enter Input  dr:filename.ext"
  typed "$1"
  keys Enter
  wait_text "Enter Output dr:filename.ext"
  typed "$2"
  keys Enter
}

# file_job IN OUT: one whole file job from the menu, through its footer back to the menu.
file_job() {
  start_file_job "$1" "$2"
  wait_text "Press Esc to return to MENU"
  keys Escape
  wait_menu
}
