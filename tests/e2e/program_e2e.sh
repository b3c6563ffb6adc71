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
session=road
report_files="stderr status"
# shellcheck source=../support/tmux.sh
. "$(dirname "$0")/../support/tmux.sh"

# Starts the program in the work folder (with ARGS, if given), its status recorded when it ends.
start() {
  local args="" a
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  cat >"$work/run.sh" <<RUN
cd "$work"
stty -g >"$work/modes.before"
"$bin"$args 2>"$work/stderr"
echo \$? >"$work/status.tmp"
stty -g >"$work/modes.after"
$pane_drawn_mark
mv "$work/status.tmp" "$work/status"
exec sleep 60
RUN
  new_pane tmux-256color
}

case $case in
whole_road)
  head -c 70000 /dev/urandom >"$work/clear.bin"
  start
  to_menu Enter A1B2C3D4
  file_job clear.bin cipher.bin
  file_job cipher.bin back.bin
  keys x
  wait_exit
  expect_exit_status 0
  expect_restored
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
  wait_exit
  expect_exit_status 0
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
  wait_exit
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
  wait_exit
  expect_exit_status 0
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
  wait_exit
  expect_exit_status 1
  wait_row 7 "${prompt}E"
  ;;
no_keyword_yet)
  # The parameter error report's c leads to the menu before any keyword was accepted: the file
  # job and the test strings each start with the keyword dialog, and then encipher with it.
  head -c 3000 /dev/urandom >"$work/IN.BIN"
  start /KW=A1B2 /FI=IN.BIN /FO=OUT.BIN
  wait_text "Want to continue or end program? c/E"
  keys c
  wait_menu
  keys f
  keyword_dialog K 0123ABCD
  # On from the dialog into the job itself.
  wait_text "Enter Input  dr:filename.ext"
  typed IN.BIN
  keys Enter
  wait_text "Enter Output dr:filename.ext"
  typed OUT.BIN
  keys Enter
  wait_text "Press Esc to return to MENU"
  keys Escape
  wait_menu
  (cd "$work" && "$bin" /KW=0123ABCD /FI=IN.BIN /FO=BATCH.BIN >/dev/null)
  cmp -s "$work/OUT.BIN" "$work/BATCH.BIN" || fail "the job did not encipher with the keyword chosen"
  cmp -s "$work/OUT.BIN" "$work/IN.BIN" && fail "the job copied its input unchanged"
  # With a keyword in force, S goes straight to its screen.
  keys s
  wait_text "ENCRYPT & DECRYPT TEST STRINGS"
  pane_has "SELECT KEYWORD" && fail "the keyword was asked again"
  keys Escape
  wait_menu
  keys x
  wait_exit
  expect_exit_status 0
  # The same road to S: the dialog first.
  start /kw=1234567 /fi=IN.BIN /fo=OUT2.BIN
  wait_text "Want to continue or end program? c/E"
  keys c
  wait_menu
  keys s
  keyword_dialog K 0123ABCD
  wait_text "ENCRYPT & DECRYPT TEST STRINGS"
  keys Escape
  wait_menu
  keys x
  wait_exit
  expect_exit_status 0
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
  wait_exit
  ;;
*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac
echo "ok [$case]"
