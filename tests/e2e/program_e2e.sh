#!/usr/bin/env bash
# End-to-end runs of the whole interactive program in an 80 x 25 tmux pane: title screens,
# keyword dialog, menu, a real file job on disk, the line editor's keys, the screen's symbols,
# and the last screen left visible.
#
#   program_e2e.sh TARNWELL CASE
#
# Each case has its own tmux server on a private socket in its own temporary folder.
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
set -euo pipefail

bin=$(realpath "$1")
case=$2
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-road.XXXXXX")
socket="$work/tmux.socket"
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
tm() { tmux -S "$socket" "$@"; }

pane() { tm capture-pane -p -t road; }
fail() {
  echo "FAIL [$case]: $*" >&2
  echo "--- pane:" >&2
  pane >&2 2>/dev/null || true
  [ -e "$work/stderr" ] && { echo "--- stderr:" >&2; cat "$work/stderr" >&2; }
  exit 1
}

# wait_for DESCRIPTION COMMAND...: retries for up to 5 seconds.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for: $what"
}
row_is() { [ "$(pane | sed -n "${1}p")" = "$2" ]; }
pane_has() { pane | grep -qF -- "$1"; }
wait_row() { wait_for "row $1 to read '$2'" row_is "$1" "$2"; }
wait_text() { wait_for "'$1' on the screen" pane_has "$1"; }
keys() { tm send-keys -t road "$@"; }
exited() { [ -e "$work/status" ]; }

# Starts the program in the work folder (with ARGS, if given), its status recorded when it ends.
start() {
  local args="" a
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  cat >"$work/tmux.conf" <<CONF
set -g default-terminal "tmux-256color"
set -g escape-time 0
set -g status off
CONF
  cat >"$work/run.sh" <<RUN
cd "$work"
"$bin"$args 2>"$work/stderr"
echo \$? >"$work/status"
exec sleep 60
RUN
  LC_ALL=C.UTF-8 tm -u -f "$work/tmux.conf" new-session -d -s road -x 80 -y 25 "sh $work/run.sh"
}

# Through both title screens and a keyword dialog with the given display choice.
to_menu() {
  local choice=$1 keyword=$2
  wait_row 4 "                          User-Supported Software"
  row_is 2 "                               KORVAN Shareware" || fail "row 2 of the first title"
  keys Space
  wait_row 2 "                                    TARNWELL"
  keys Space
  wait_text "SELECT KEYWORD"
  keys "$choice"
  wait_text "Enter new 8 character (hex) Keyword"
  keys "$keyword" Enter
  wait_text "Press any key to continue"
  keys Space
  wait_text "TARNWELL MENU"
}

# One file job from the menu; waits for its footer and goes back to the menu.
file_job() {
  keys f
  wait_text "Enter Input  dr:filename.ext"
  keys "$1" Enter
  wait_text "Enter Output dr:filename.ext"
  keys "$2" Enter
  wait_text "Press Esc to return to MENU"
  keys Escape
  wait_text "TARNWELL MENU"
}

case $case in
whole_road)
  head -c 70000 /dev/urandom >"$work/clear.bin"
  start
  to_menu Enter A1B2C3D4
  file_job clear.bin cipher.bin
  file_job cipher.bin back.bin
  keys x
  wait_for "the program to end" exited
  [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
  pane | grep -qxF "                                   END TARNWELL" ||
    fail "the end screen is not left visible"
  cmp -s "$work/clear.bin" "$work/BACK.BIN" || fail "deciphering did not give the file back"
  # The interactive job writes exactly what the batch run writes.
  (cd "$work" && "$bin" /KW=A1B2C3D4 /FI=clear.bin /FO=batch.bin >/dev/null)
  cmp -s "$work/CIPHER.BIN" "$work/BATCH.BIN" || fail "interactive and batch output differ"
  tm capture-pane -p -S - -t road | grep -q A1B2C3D4 && fail "the hidden keyword reached the terminal"
  ;;
editor_keys)
  head -c 1000 /dev/urandom >"$work/IN.BIN"
  start
  to_menu K 00000000
  keys f
  wait_text "Enter Input  dr:filename.ext"
  # Backspace takes typed characters back; Esc at the output prompt goes to the footer.
  keys XY BSpace BSpace in.bin Enter
  wait_text "Enter Output dr:filename.ext"
  keys Escape
  wait_text "Press Esc to return to MENU"
  keys Space
  wait_text "TARNWELL MENU"
  # A cursor key shows one blank but stores two bytes, 0 and its scan code: no file name holds
  # a 0 byte, so the job fails with a bad file name (64) at the input's line.
  keys f
  wait_text "Enter Input  dr:filename.ext"
  keys in Left .bin Enter
  wait_text "ERROR  64  AT LINE  3874"
  wait_text "Want to continue or end program? c/E"
  keys c
  wait_text "TARNWELL MENU"
  keys x
  wait_for "the program to end" exited
  [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
  ;;
symbols)
  start
  to_menu K 00000000
  # Test strings from source B: codes 0 to 127 as clear text, shown as their symbols.
  keys s
  wait_text "ENCRYPT & DECRYPT TEST STRINGS"
  keys b
  wait_text "Number of records to encrypt - 10 or less"
  keys 1 Enter
  wait_text "Rec No  1 Decrypt Clear Text"
  for symbol in "☺" "•" "►" "⌂"; do
    pane_has "$symbol" || fail "symbol $symbol not shown"
  done
  keys Space
  wait_text "ENCRYPT & DECRYPT TEST STRINGS"
  # Source C with a typed block character: its code-page code fills the record.
  keys c
  wait_text "Enter character"
  keys "█"
  wait_text "Number of records to encrypt - 10 or less"
  keys 1 Enter
  wait_text "Rec No  1 Decrypt Clear Text"
  pane_has "$(printf '█%.0s' $(seq 80))" || fail "the fill character is not shown as a block"
  keys Space
  wait_text "ENCRYPT & DECRYPT TEST STRINGS"
  keys Escape
  wait_text "TARNWELL MENU"
  keys x
  wait_for "the program to end" exited
  ;;
long_names)
  # Paths of 70 characters at both prompts (from column 45 they run on to the next row), one of
  # them corrected with Backspace across the row boundary; the job reads and writes the files
  # they name.
  dir=$work/a-rather-long-folder-name-for-the-prompt
  mkdir "$dir"
  prefix=${dir#"$work"/}/
  in_name=${prefix}input-file-with-a-long-name.bin
  out_name=${prefix}output-file-with-a-long-name.bin
  [ ${#in_name} -ge 70 ] && [ ${#out_name} -ge 70 ] || fail "the names are too short: ${#in_name}"
  head -c 5000 /dev/urandom >"$dir/INPUT-FILE-WITH-A-LONG-NAME.BIN"
  start
  to_menu K 00000000
  keys f
  wait_text "Enter Input  dr:filename.ext"
  keys -l "$in_name"
  wait_row 4 "${in_name:36}_"
  # Take back everything on the second row and one character of the first, then retype it.
  back=$((${#in_name} - 35))
  for _ in $(seq "$back"); do keys BSpace; done
  wait_row 3 "               Enter Input  dr:filename.ext ${in_name:0:35}_"
  wait_row 4 ""
  keys -l "${in_name:35}"
  keys Enter
  wait_text "Enter Output dr:filename.ext"
  wait_row 3 "               Enter Input  dr:filename.ext ${in_name:0:36}"
  wait_row 4 "${in_name:36}"
  wait_row 6 "               Enter Output dr:filename.ext _"
  keys -l "$out_name"
  keys Enter
  wait_text "Press Esc to return to MENU"
  wait_row 7 "${out_name:36}"
  wait_row 9 "                         Processing          5,000 bytes"
  keys Escape
  wait_text "TARNWELL MENU"
  keys x
  wait_for "the program to end" exited
  [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
  (cd "$work" && "$bin" /KW=00000000 "/FI=$in_name" /FO=batch.bin >/dev/null)
  cmp -s "$dir/OUTPUT-FILE-WITH-A-LONG-NAME.BIN" "$work/BATCH.BIN" ||
    fail "the job's output is not the input's transform"
  ;;
batch_key)
  # On the batch road, the parameter error report's key is read on the underscore, with the
  # terminal's cursor on it, and the key is echoed over it.
  start /KW=1234567 /FI=IN.BIN /FO=OUT.BIN
  prompt="                         Want to continue or end program? c/E "
  wait_row 7 "${prompt}_"
  [ "$(tm display-message -p -t road '#{cursor_x},#{cursor_y}')" = "${#prompt},6" ] ||
    fail "the cursor is not on the underscore: $(tm display-message -p -t road '#{cursor_x},#{cursor_y}')"
  keys e
  wait_for "the program to end" exited
  [ "$(cat "$work/status")" = 1 ] || fail "exit status $(cat "$work/status")"
  wait_row 7 "${prompt}E"
  ;;
own_terminal)
  # The program's own terminal as the output is a device name, not a file to write.
  head -c 600 /dev/urandom >"$work/IN.BIN"
  start
  to_menu K 00000000
  for name in /dev/tty "$(tm display-message -p -t road '#{pane_tty}')"; do
    keys f
    wait_text "Enter Input  dr:filename.ext"
    keys IN.BIN Enter
    wait_text "Enter Output dr:filename.ext"
    keys -l "$name"
    keys Enter
    wait_text "ERROR  54  AT LINE  3970"
    keys c
    wait_text "TARNWELL MENU"
  done
  keys x
  wait_for "the program to end" exited
  ;;
*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac
echo "ok [$case]"
