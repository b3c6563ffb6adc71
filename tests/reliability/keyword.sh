#!/usr/bin/env bash
# The keyword never shows: typed with the hidden choice it reaches neither the screen, nor the
# pane's history, nor the bytes sent to the terminal; the parameter error report shows it as
# asterisks; no report, output or file holds it; and while the program runs its command line no
# longer carries it and its memory cannot be read or dumped by its own user.
#
#   keyword.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
. "$(dirname "$0")/lib.sh"

# A keyword whose text shows up nowhere else.
secret=QZ7XJ4WV

# expect_no_secret WHAT FILE...: none of the files holds the keyword, in either case.
expect_no_secret() {
  local what=$1
  shift
  if grep -aqiF -e "$secret" -e "$KW" "$@" 2>/dev/null; then
    fail "the keyword is in $what: $(grep -aliF -e "$secret" -e "$KW" "$@")"
  fi
}

# The bytes sent to the terminal with the escape sequences taken out, so that text drawn one
# cell at a time between cursor moves reads as it would on the screen.
visible_text() {
  LC_ALL=C sed -e 's#\x1b\[[0-9;?>=]*[ -/]*[@-~]##g' -e 's#\x1b[()][0-9A-Za-z]##g' \
    -e 's#\x1b[=>78DEHM]##g' -e 's#[\x01-\x08\x0e-\x1f]##g' "$1"
}

case $case in
hidden_entry)
  need_tmux
  # Asked anew on every try of wait_for (tmux counts columns from 0).
  cursor_in_column() { [ "$(pane_flag cursor_x)" = "$1" ]; }
  start_program
  # Every byte the program sends to the terminal, from its first.
  tm pipe-pane -o -t rel "cat >>'$work/terminal.raw'"
  go
  # snapshot NAME: the pane as text and with its attributes, history included.
  snapshot() {
    tm capture-pane -p -S - -E - -t rel >"$work/pane.$1"
    tm capture-pane -e -p -S - -E - -t rel >"$work/pane.$1.attributes"
  }
  wait_text "User-Supported Software"
  keys Space
  wait_text "Please send reports and suggestions"
  keys Space
  # The first dialog, then the dialog again from the menu, where the old keyword is drawn
  # hidden too and Enter keeps it.
  for round in first again; do
    wait_text "SELECT KEYWORD"
    keys Enter
    wait_text "Enter new 8 character (hex) Keyword"
    if [ $round = first ]; then
      typed "$secret"
      # All eight keys taken: the cursor has moved on by eight columns.
      wait_for "the keyword to be typed" "$wait_seconds" cursor_in_column $((52 + 8))
    fi
    snapshot "$round.typed"
    keys Enter
    wait_text "Press any key to continue"
    snapshot "$round.accepted"
    keys Space
    wait_menu
    [ $round = first ] && keys k
  done
  keys x
  wait_exit
  expect_exit_status 0
  expect_restored
  snapshot end
  grep -q "END TARNWELL" "$work/pane.end" || fail "the last screen was not captured"
  [ -s "$work/terminal.raw" ] || fail "nothing was recorded from the terminal"
  visible_text "$work/terminal.raw" >"$work/terminal.text"
  grep -aq "Enter new 8 character" "$work/terminal.text" || fail "the recorded text is not readable"
  for f in "$work"/pane.* "$work/terminal.raw" "$work/terminal.text" "$work/stderr"; do
    grep -aqF "$secret" "$f" && fail "the hidden keyword is in ${f##*/}"
  done
  pass "$(size_of "$work/terminal.raw") bytes sent to the terminal, none of them the keyword"
  ;;
report_asterisks)
  # A keyword of 7 characters: the parameter error report shows seven asterisks.
  random_file "$work/IN.BIN" 1000
  set +e
  (cd "$work" && "$bin" /KW=QZ7XJ4W /FI=IN.BIN /FO=OUT.BIN </dev/null >"$work/stdout" 2>"$work/stderr")
  status=$?
  set -e
  [ "$status" = 1 ] || fail "exit status $status, expected 1 (the parameter error report)"
  grep -qF "Keyword=>*******<" "$work/stdout" || fail "no seven asterisks: $(cat "$work/stdout")"
  grep -qF "Error in Command Line Parameters" "$work/stdout" || fail "no parameter error report"
  grep -aqiF QZ7XJ4W "$work/stdout" "$work/stderr" && fail "the keyword was shown"
  [ ! -e "$work/OUT.BIN" ] || fail "an output was made with a refused keyword"
  pass
  ;;
never_written)
  # Runs that fail every way a batch run can: no report, no output and no file left in the
  # folder holds the keyword, not even a second /KW= that the output's name takes in.
  random_file "$work/IN.BIN" 100000
  mkdir "$work/DIR"
  : >"$work/EMPTY"
  runs=0
  # input | output | status
  while IFS='|' read -r in out expected; do
    batch "$in" "$out"
    [ "$status" = "$expected" ] || fail "$in -> $out: exit status $status, expected $expected"
    expect_no_secret "the output of $in -> $out" "$work/stdout" "$work/stderr"
    runs=$((runs + 1))
  done <<'EOF'
IN.BIN|/dev/full|2
IN.BIN|DIR|2
DIR|OUT.BIN|2
IN.BIN|NOWHERE/OUT.BIN|2
IN.BIN|bad*name|2
EMPTY|OUT.BIN|1
MISSING.BIN|OUT.BIN|1
IN.BIN|OUT.BIN /KW=5C3E9A71|2
MISSING.BIN|OUT.BIN /KW=5C3E9A71|1
IN.BIN|OUT.BIN|0
EOF
  # The one output made is cipher text; everything else is the program's doing.
  find "$work" -type f ! -name OUT.BIN ! -name IN.BIN -print0 | xargs -0 -r grep -aliF -e "$KW" &&
    fail "a file holds the keyword"
  expect_transform "$work/OUT.BIN" "$work/IN.BIN"
  pass "$runs runs"
  ;;
while_running)
  # The program, run as an unprivileged user, is held in the middle of a job: its output is a
  # FIFO that nobody reads. Its /proc entries then belong to root, as for every process that
  # may not be dumped, so that its user can neither read its memory nor attach a debugger nor
  # get a core file (a dumpable process of the same user, beside it, shows the difference); and
  # its command line no longer carries the keyword. (Root itself may read any process: that is
  # not what is checked.)
  random_file "$work/IN.BIN" 1000000
  mkfifo -m 666 "$work/OUT.FIFO"
  (cd "$work" && exec "${unprivileged[@]}" "$bin" "/KW=$KW" /FI=IN.BIN /FO=OUT.FIFO \
    </dev/null >"$work/stdout" 2>"$work/stderr") &
  pid=$!
  at_exit kill "$pid"
  "${unprivileged[@]}" sleep 30 &
  control=$!
  at_exit kill "$control"
  # Started, keyword scrubbed (done after the dumping is turned off), and asleep: its first
  # write waits for a reader. (Its descriptors and wait channel are not for its user to see.)
  held() {
    tr '\0' ' ' </proc/"$pid"/cmdline | grep -qF "/KW=******** /FI=IN.BIN" &&
      grep -q '^State:.*S' /proc/"$pid"/status
  } 2>/dev/null
  wait_for "the program to start, hide its keyword and wait on its output" "$wait_seconds" held
  [ "$(awk '/^Uid:/ { print $2 }' /proc/"$pid"/status)" = "$unprivileged_uid" ] ||
    fail "not running as user $unprivileged_uid"
  [ "$(stat -c %u /proc/"$control"/status)" = "$unprivileged_uid" ] ||
    fail "the control process's entries are not its user's: this check cannot tell"
  [ "$(stat -c %U:%G /proc/"$pid"/status)" = root:root ] ||
    fail "the program may be dumped: its /proc entries belong to $(stat -c %U:%G /proc/"$pid"/status)"
  expect_no_secret "the command line" /proc/"$pid"/cmdline
  tr '\0' ' ' </proc/"$pid"/cmdline | grep -qF "/FI=IN.BIN" ||
    fail "the command line is not the program's: $(tr '\0' ' ' </proc/"$pid"/cmdline)"
  kill "$pid"
  wait "$pid" || true
  pass
  ;;
memory_after_dialog)
  # The program's memory, read as root through /proc/PID/mem once a keyword has been replaced
  # by another at the menu: the old one is nowhere, neither as typed keys nor as text, while
  # the one in force is found (so the reading works).
  need_tmux
  [ "$(id -u)" = 0 ] || skip "another process's memory can be read by root only"
  # A sanitized build maps terabytes of shadow memory: not a thing to read through.
  sanitized && skip "the memory of a sanitized build is mostly the sanitizer's"
  replaced=RT6PL2HS
  start_program
  go
  to_menu Enter "$replaced"
  keys k
  wait_text "SELECT KEYWORD"
  keys Enter
  wait_text "Enter new 8 character (hex) Keyword"
  typed "$secret"
  keys Enter
  wait_text "Press any key to continue"
  keys Space
  wait_menu
  pid=$(program_pid)
  # Every writable mapping: heap, stacks, anonymous memory, the program's own data.
  : >"$work/memory"
  while read -r range perms _; do
    case $perms in
    rw*) ;;
    *) continue ;;
    esac
    from=$((16#${range%-*}))
    to=$((16#${range#*-}))
    dd if=/proc/"$pid"/mem of="$work/memory" oflag=append conv=notrunc bs=1M \
      iflag=skip_bytes,count_bytes skip="$from" count=$((to - from)) status=none 2>/dev/null || true
  done </proc/"$pid"/maps
  [ -s "$work/memory" ] || fail "nothing of the program's memory could be read"
  grep -aqF "$secret" "$work/memory" || fail "the keyword in force is not found: the scan is blind"
  # As text, and as key records: each typed character followed by its scan code.
  records=$(sed 's/./&./g; s/\.$//' <<<"$replaced")
  found=$(LC_ALL=C grep -acF "$replaced" "$work/memory" || true)
  [ "$found" = 0 ] || fail "the replaced keyword is still in memory as text ($found)"
  found=$(LC_ALL=C grep -acP "(?s)$records" "$work/memory" || true)
  [ "$found" = 0 ] || fail "the replaced keyword is still in memory as typed keys ($found)"
  keys x
  wait_exit
  pass "$(size_of "$work/memory") bytes read"
  ;;
last_screen)
  # Ctrl+C at the end of the dialog, with the keyword visible (K) or the whole schedule listed
  # (D): the copy of the last screen that stays in the terminal after the program holds
  # neither the keyword nor the codes, pointers, seed or table, while the screen's other text
  # is there.
  need_tmux
  for choice in k d; do
    start_program
    go
    wait_text "User-Supported Software"
    keys Space
    wait_text "Please send reports and suggestions"
    keys Space
    wait_text "SELECT KEYWORD"
    keys "$choice"
    wait_text "Enter new 8 character (hex) Keyword"
    typed "$secret"
    keys Enter
    wait_text "Press any key to continue"
    [ "$choice" = k ] || pane_has "Random number array for seed" || fail "no D display"
    keys C-c
    wait_exit
    expect_exit_status 130
    expect_restored
    tm capture-pane -p -S - -E - -t rel >"$work/after.$choice"
    grep -qF "Press any key to continue" "$work/after.$choice" ||
      fail "$choice: the last screen was not copied"
    if [ "$choice" = k ]; then
      grep -qF "Enter new 8 character (hex) Keyword" "$work/after.$choice" ||
        fail "$choice: the prompt is not in the copy"
    fi
    for text in "$secret" "Old Keyword is    $secret" "Keyword Codes" "Loop Pointers" \
      "Random Seed" "Random number array"; do
      grep -qF "$text" "$work/after.$choice" && fail "$choice: '$text' stayed behind"
    done
  done
  pass
  ;;
any_tail)
  # Whatever the tail is, the process list shows no keyword while the program runs: the
  # interactive program started with /KW= alone, and a tail without /FO= whose parameter error
  # report waits for its key.
  need_tmux
  program_args=("/KW=$secret")
  start_program
  go
  wait_text "User-Supported Software"
  pid=$(program_pid)
  expect_no_secret "the interactive program's command line" /proc/"$pid"/cmdline
  [ "$(tr '\0' ' ' </proc/"$pid"/cmdline)" = "$bin /KW=******** " ] ||
    fail "the command line is $(tr '\0' ' ' </proc/"$pid"/cmdline)"
  keys C-c
  wait_exit
  random_file "$work/IN.BIN" 1000
  mkfifo "$work/KEYS"
  (cd "$work" && exec "$bin" "/KW=$secret" /FI=IN.BIN <"$work/KEYS" >"$work/stdout" 2>&1) &
  pid=$!
  exec 3>"$work/KEYS"
  wait_text_in() { grep -qF "$1" "$work/stdout"; }
  wait_for "the parameter error report" "$wait_seconds" wait_text_in "Want to continue or end program?"
  expect_no_secret "the command line at the report" /proc/"$pid"/cmdline
  printf e >&3
  exec 3>&-
  wait "$pid" || true
  pass
  ;;
script_road)
  # An option in front of the DOS switches makes it the command line for scripts, which takes
  # no DOS switch: it says so and echoes no keyword, and while it runs (held here in the write
  # of its refusal) its command line carries none either.
  need_strace
  random_file "$work/IN.BIN" 1000
  (cd "$work" && exec strace -f -o /dev/null -e trace=write -e inject=write:delay_enter=2000000 \
    "$bin" -v "/KW=$secret" /FI=IN.BIN /FO=OUT.BIN </dev/null >"$work/stdout" 2>"$work/stderr") &
  runner=$!
  hidden() {
    local child
    # shellcheck disable=SC2013  # the file is one line of pids
    for child in $(cat /proc/"$runner"/task/*/children 2>/dev/null); do
      [ "$(readlink /proc/"$child"/exe 2>/dev/null)" = "$bin" ] || continue
      grep -aqF /FI=IN.BIN /proc/"$child"/cmdline && ! grep -aqF "$secret" /proc/"$child"/cmdline
      return
    done
    return 1
  }
  wait_for "the program to start and hide its keyword" "$wait_seconds" hidden
  set +e
  wait "$runner"
  status=$?
  set -e
  [ "$status" = 1 ] || fail "exit status $status, expected 1 (a usage error)"
  grep -q "^tarnwell: the DOS form (/KW= /FI= /FO=) takes no options" "$work/stderr" ||
    fail "no word that the DOS form takes no options: $(cat "$work/stderr")"
  expect_no_secret "the refusal" "$work/stdout" "$work/stderr"
  [ ! -e "$work/OUT.BIN" ] || fail "an output was made"
  pass
  ;;
*)
  fail "no such case"
  ;;
esac
