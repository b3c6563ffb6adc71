#!/usr/bin/env bash
# End-to-end tests of the full-screen terminal: terminal_demo runs in an 80 x 25 tmux pane; the
# test sends it keys and reads the pane back (capture-pane, -e for colours).
#
#   terminal_e2e.sh DEMO CASE
#
# Every case starts its own tmux server on a private socket in its own temporary folder and
# kills it on the way out. The demo runs under a small shell that records its exit status and
# the terminal's modes (stty -g) before and after. Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -euo pipefail

demo=$1
case=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-e2e.XXXXXX")
session=e2e
report_files="log stderr status"
# shellcheck source=../support/tmux.sh
. "$(dirname "$0")/../support/tmux.sh"

# start TERM [VAR=value ...]: a fresh server and pane running the demo with that TERM and
# environment.
start() {
  local term=$1
  shift
  if [ -n "$server_started" ]; then tm kill-server 2>/dev/null || true; fi
  rm -f "$work/log" "$work/stderr" "$work/status" "$work/pid" "$work/modes.before" "$work/modes.after"
  cat >"$work/run.sh" <<EOF
stty -g >"$work/modes.before"
sh -c 'echo \$\$ >"\$1"; shift; exec "\$@"' sh "$work/pid" env $* "$demo" $demo_flags "$work/log" 2>"$work/stderr"
echo \$? >"$work/status.tmp"
stty -g >"$work/modes.after"
$pane_drawn_mark
mv "$work/status.tmp" "$work/status"
# A dead pane hides its cursor: stay until the test has looked.
exec sleep 60
EOF
  new_pane "$term"
}

keys_read() { grep -v '^ready' "$work/log" | tr '\n' ' ' | sed 's/ $//'; }
keys_are() { [ "$(keys_read)" = "$1" ]; }
log_has() { grep -qxF -- "$1" "$work/log" 2>/dev/null; }
wait_log() { wait_for "log line '$1'" "$wait_seconds" log_has "$1"; }
ready() { wait_for "the demo to start" "$wait_seconds" grep -q '^ready ' "$work/log"; }

expect_contains() { # expect_contains TEXT NEEDLE DESCRIPTION
  case "$1" in *"$2"*) ;; *) fail "$3: '$2' not in: $(printf '%q' "$1")" ;; esac
}

demo_flags=
symbols_row='SYMBOLS ☺•►⌂░█ END'
hidden_row='HIDDEN [      ]'
bottom_row="BOTTOM$(printf '%73s' '')█"
esc=$'\e'

# Every case but the one without a terminal runs in a pane.
if [ "$case" != not_a_terminal ] && ! command -v tmux >/dev/null; then
  echo "tmux is not installed: skipped"
  exit 77
fi

case "$case" in
not_a_terminal)
  # The demo refuses to run without a terminal.
  set +e
  "$demo" "$work/log" </dev/null >/dev/null 2>"$work/stderr"
  status=$?
  set -e
  [ "$status" = 2 ] || fail "exit status $status, expected 2"
  grep -q "needs a terminal" "$work/stderr" || fail "no message on stderr"
  ;;
symbols)
  start tmux-256color
  wait_log "ready unicode=1 colour=1"
  wait_row 1 "$symbols_row"
  row_is 3 "$hidden_row" || fail "row 3 reads '$(row 3)'"
  row_is 25 "$bottom_row" || fail "row 25 reads '$(row 25)'"
  # The hidden word never reaches the terminal, in any form.
  tm capture-pane -e -p -S -100 -t e2e | grep -q SECRET && fail "the hidden word was sent"
  [ "$(pane_flag cursor_x),$(pane_flag cursor_y)" = "6,4" ] || fail "cursor not at row 5, column 7"
  ;;
colours_16)
  start tmux-256color
  wait_row 1 "$symbols_row"
  line=$(coloured_row 2)
  expect_contains "$line" "${esc}[97m${esc}[44mW1" "bright white on blue as colour 15"
  expect_contains "$line" "${esc}[93m${esc}[41mY4" "yellow on red"
  expect_contains "$line" "${esc}[32mG0" "green"
  expect_contains "$line" "${esc}[5mB" "blinking"
  expect_contains "$line" "${esc}[90mD8" "dark grey as colour 8"
  expect_contains "$(coloured_row 3)" "[${esc}[44m      ${esc}[40m]" "hidden word as blue blanks"
  ;;
colours_8)
  start screen
  wait_log "ready unicode=1 colour=1"
  wait_row 1 "$symbols_row"
  line=$(coloured_row 2)
  # Bright foregrounds are bold in the base colour; no colour above 7 is used.
  # (capture-pane writes only what changed from the cell before: light grey stays.)
  expect_contains "$line" "${esc}[1m${esc}[44mW1" "bright white on blue as bold light grey"
  expect_contains "$line" "${esc}[1m${esc}[33m${esc}[41mY4" "yellow as bold brown on red"
  expect_contains "$line" "${esc}[1m${esc}[30mD8" "dark grey as bold black"
  expect_contains "$line" "${esc}[32mG0" "green"
  case "$line" in *"${esc}[9"[0-7]m*) fail "a bright colour on an 8-colour terminal: $(printf '%q' "$line")" ;; esac
  ;;
no_color)
  start tmux-256color NO_COLOR=1
  wait_log "ready unicode=1 colour=0"
  wait_row 1 "$symbols_row"
  line=$(coloured_row 2)
  case "$line" in *"${esc}["[349][0-7]m*) fail "colour despite NO_COLOR: $(printf '%q' "$line")" ;; esac
  expect_contains "$line" "${esc}[1;7mW1" "bright on blue as bold reverse"
  row_is 3 "$hidden_row" || fail "row 3 reads '$(row 3)'"
  ;;
ascii_symbols)
  # ASCII stand-ins, as where no UTF-8 locale can be had.
  demo_flags=--ascii
  start tmux-256color
  wait_log "ready unicode=0 colour=1"
  wait_row 1 "SYMBOLS o*>^:# END"
  row_is 25 "BOTTOM$(printf '%73s' '')#" || fail "row 25 reads '$(row 25)'"
  ;;
locale_fallback)
  # A C locale in the environment is followed: the shade and the block are the terminal's
  # line-drawing characters ("a" and "0" in its alternate set, which tmux keeps shifted in and
  # out), the rest ASCII stand-ins; no byte of UTF-8 is sent.
  start tmux-256color LC_ALL=C
  wait_log "ready unicode=0 colour=1"
  wait_row 1 "SYMBOLS o*>^a0 END"
  expect_contains "$(coloured_row 1)" "^"$'\016'"a0"$'\017'" END" "the line-drawing set"
  row_is 25 "BOTTOM$(printf '%73s' '')0" || fail "row 25 reads '$(row 25)'"
  tm capture-pane -p -t e2e | LC_ALL=C grep -q $'[\x80-\xff]' && fail "a byte above 127 was shown"
  # A locale the machine does not have, naming UTF-8: C.UTF-8 stands in for it.
  tm kill-server
  start tmux-256color LC_ALL=xx_NOWHERE.UTF-8
  wait_log "ready unicode=1 colour=1"
  wait_row 1 "$symbols_row"
  ;;
keys)
  start tmux-256color
  ready
  tm send-keys -t e2e Escape Up Down Left Right Home End PPage NPage IC DC
  tm send-keys -t e2e F1 F5 F10 F11 F12 BSpace C-h Tab Enter C-j Escape
  tm send-keys -t e2e -l 'aé£'
  tm send-keys -t e2e C-a Escape
  # The Esc at the end comes out on its own, after a short wait for more of a sequence.
  expected="27/1 0/72 0/80 0/75 0/77 0/71 0/79 0/73 0/81 0/82 0/83 0/59 0/63 0/68 0/133 0/134 8/14 8/14 9/15 13/28 13/28 27/1 97/30 130/0 156/0 1/30 27/1"
  wait_for "the keys $expected" "$wait_seconds" keys_are "$expected"
  wait_row 5 "TYPED aé£"
  wait_row 4 "LAST 27/1"
  ;;
last_screen)
  start tmux-256color
  ready
  tm send-keys -t e2e Z q
  wait_exit
  expect_exit_status 0
  expect_restored
  # The last screen is left on the normal screen as plain text, hidden word blank.
  # (The rows fill the screen, so the first ones have scrolled into the history.)
  for text in "$symbols_row" "$hidden_row" "LAST 113/16" "TYPED Z" "$bottom_row"; do
    tm capture-pane -p -S -50 -t e2e | grep -qxF -- "$text" || fail "'$text' not left on the screen"
  done
  tm capture-pane -e -p -S -100 -t e2e | grep -q SECRET && fail "the hidden word was printed"
  ;;
sigterm)
  start tmux-256color
  ready
  wait_row 1 "$symbols_row"
  kill -TERM "$(cat "$work/pid")"
  wait_exit
  expect_exit_status 143
  expect_restored
  ;;
error_end)
  start tmux-256color
  ready
  tm send-keys -t e2e x
  wait_exit
  expect_exit_status 3
  expect_restored
  grep -q "asked to fail" "$work/stderr" || fail "no error report"
  tm capture-pane -p -S -50 -t e2e | grep -qxF -- "$symbols_row" || fail "last screen not left"
  ;;
ctrl_c)
  start tmux-256color
  ready
  tm send-keys -t e2e a
  wait_log "97/30"
  tm send-keys -t e2e C-c
  wait_exit
  expect_exit_status 0
  log_has "3/46" || fail "Ctrl+C did not read as 3/46"
  log_has "break" || fail "no break noted"
  expect_restored
  ;;
busy_break)
  # Ctrl+C typed while the program only draws is noticed, and the keys typed before it go.
  start tmux-256color
  ready
  tm send-keys -t e2e b
  wait_log "busy"
  tm send-keys -t e2e z z
  tm send-keys -t e2e C-c
  wait_log "busy-break"
  wait_exit
  expect_exit_status 0
  wait_log "after 3/46"
  grep -q '^after 122/' "$work/log" && fail "a key typed before the break was kept"
  expect_restored
  ;;
resize)
  start tmux-256color
  wait_row 1 "$symbols_row"
  tm resize-window -t e2e -x 60 -y 20
  wait_for "the request to enlarge" "$wait_seconds" pane_has "Please enlarge this window to 80 x 25 (it is 60 x 20)"
  tm send-keys -t e2e k  # kept until the window is large enough again
  sleep 0.2
  log_has "107/37" && fail "a key was taken while the window was too small"
  tm resize-window -t e2e -x 100 -y 30
  wait_row 1 "$symbols_row"
  wait_row 5 "TYPED k"
  row_is 25 "$bottom_row" || fail "row 25 reads '$(row 25)'"
  row_is 26 "" || fail "row 26 reads '$(row 26)'"
  tm resize-window -t e2e -x 80 -y 25
  wait_row 1 "$symbols_row"
  row_is 25 "$bottom_row" || fail "row 25 reads '$(row 25)'"
  ;;
refused_terminals)
  start tmux-256color TERM=dumb
  wait_exit
  expect_exit_status 2
  grep -q '"dumb"' "$work/stderr" || fail "no word about dumb: $(cat "$work/stderr")"
  start tmux-256color -u TERM
  wait_exit
  expect_exit_status 2
  grep -q "TERM is not set" "$work/stderr" || fail "no word about TERM: $(cat "$work/stderr")"
  start tmux-256color TERM=no-such-terminal
  wait_exit
  expect_exit_status 2
  grep -q "no-such-terminal" "$work/stderr" || fail "no word about the type: $(cat "$work/stderr")"
  cmp -s "$work/modes.before" "$work/modes.after" || fail "terminal modes changed"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "PASS [$case]"
