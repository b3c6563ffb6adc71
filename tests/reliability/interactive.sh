#!/usr/bin/env bash
# The interactive program in an 80 x 25 tmux pane, under faults and signals: a full disk or a
# failing read is reported at the right line with every file closed, and the job can be tried
# again at once; 200 jobs in a row, some failing, leave no descriptor open and no memory behind;
# every kind of terminal gives a working screen or a clear refusal; every ending signal and
# Ctrl+C, at a prompt or in the middle of a job, restore the terminal and end with 128 + the
# signal's number; typed UTF-8 names find and make the right files.
#
#   interactive.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
[ "$case" = disk_full_timer_on ] && private_mounts=1
. "$(dirname "$0")/lib.sh"
need_tmux

# expect_no_job_files BASELINE: the program holds exactly the descriptors it held at the menu
# before any job (the terminal, its own pipe): none of the job's files is open.
expect_no_job_files() {
  local now
  now=$(open_files)
  [ "$now" = "$1" ] || fail "descriptors left open: $(diff <(echo "$1") <(echo "$now") | grep '^>')"
}

# A disk that fills during the job, tried twice: OUTPUT LINE.
disk_full_twice() {
  local out=$1 line=$2 baseline round
  baseline=$(open_files)
  for round in 1 2; do
    start_file_job IN.BIN "$out"
    wait_text "ERROR  61  AT LINE  $line"
    wait_text "Want to continue or end program? c/E _"
    # The files are closed before the report is shown.
    expect_no_job_files "$baseline"
    expect_same "$work/IN.BIN" "$work/input.orig" "round $round: the input was changed"
    keys c
    wait_menu
    expect_no_job_files "$baseline"
  done
}

finish_with_x() {
  keys x
  wait_exit
  expect_exit_status 0
  expect_restored
}

case $case in
disk_full_timer_off)
  need_root_for_descriptors
  random_file "$work/IN.BIN" 300000
  cp "$work/IN.BIN" "$work/input.orig"
  start_program
  go
  to_menu K
  disk_full_twice /dev/full 2100
  finish_with_x
  pass
  ;;
disk_full_timer_on)
  need_root_for_descriptors
  # A 64 KiB file system: the blocks written before it filled stay.
  mount_small_tmpfs "$work/small" 64k
  random_file "$work/IN.BIN" 300000
  cp "$work/IN.BIN" "$work/input.orig"
  start_program
  go
  to_menu K
  timer_on
  disk_full_twice small/OUT.BIN 2500
  n=$(expect_written_prefix "$work/small/OUT.BIN" "$work/IN.BIN")
  [ "$n" -gt 0 ] || fail "nothing written before the disk filled was kept"
  finish_with_x
  pass "$n bytes kept"
  ;;
transient_read_error)
  # One read of the input fails (strace's fault injection, the input's second read only): the
  # job is reported at the right line with the timer off and on, and the same job at once
  # after it succeeds.
  need_strace
  random_file "$work/IN.BIN" $(((3 << 20) + 100))
  cp "$work/IN.BIN" "$work/input.orig"
  # timer | line
  while read -r timer line; do
    rm -f "$work/OUT.BIN"
    start_program ASAN_OPTIONS=detect_leaks=0 -- strace -f -qq -o "$work/strace.log" \
      -P "$work/IN.BIN" -e trace=read,pread64 -e inject=read,pread64:error=EIO:when=2
    go
    to_menu K
    [ "$timer" = on ] && timer_on
    [ "$(readlink /proc/"$(program_pid)"/exe)" = "$bin" ] || fail "the program's pid is not known"
    baseline=$(open_files)
    start_file_job IN.BIN OUT.BIN
    wait_text "ERROR  72  AT LINE  $line"
    expect_no_job_files "$baseline"
    n=$(expect_written_prefix "$work/OUT.BIN" "$work/IN.BIN")
    [ "$n" -gt 0 ] || fail "timer $timer: the block written before the failure was not kept"
    keys c
    wait_menu
    start_file_job IN.BIN OUT.BIN
    wait_text "Press Esc to return to MENU"
    expect_transform "$work/OUT.BIN" "$work/IN.BIN"
    keys Space
    wait_menu
    expect_no_job_files "$baseline"
    finish_with_x
    expect_same "$work/IN.BIN" "$work/input.orig" "the input was changed"
  done <<EOF
off 2100
on 2500
EOF
  pass
  ;;
end_after_error)
  # Any answer but c at the question ends the program through the end screen, with status 2:
  # the last job failed.
  random_file "$work/IN.BIN" 2000
  for key in e Escape Enter Space; do
    start_program
    go
    to_menu K
    start_file_job IN.BIN /dev/full
    wait_text "Want to continue or end program? c/E _"
    keys "$key"
    wait_exit
    expect_exit_status 2
    expect_restored
    pane | grep -qF "END TARNWELL" || fail "$key: the end screen is not left"
  done
  pass
  ;;
many_jobs)
  need_root_for_descriptors
  # 200 jobs; every tenth of them fails in one of three ways. Descriptors and memory are taken
  # after 20 jobs (allocator and terminal warmed up) and after the last.
  jobs=200
  random_file "$work/IN.BIN" 1500
  mkdir "$work/DIR"
  start_program
  go
  to_menu K
  failures=0
  for i in $(seq "$jobs"); do
    case $((i % 10)) in
    3) # the output is a directory
      start_file_job IN.BIN DIR
      wait_text "ERROR  75  AT LINE  3970"
      keys c
      failures=$((failures + 1))
      ;;
    6) # a missing input (created empty, so missing again next time); Esc at the new prompt
      keys f
      wait_text "Enter Input  dr:filename.ext"
      typed NONE.BIN
      keys Enter
      wait_text "NONE.BIN does not exist or has 0 length"
      keys Space Escape
      wait_text "Press Esc to return to MENU"
      keys Space
      failures=$((failures + 1))
      ;;
    9) # a full disk
      start_file_job IN.BIN /dev/full
      wait_text "ERROR  61  AT LINE  2100"
      keys c
      failures=$((failures + 1))
      ;;
    *) # a job that works; two output names in turn so each footer is told from the last
      out=OUT$((i % 2)).BIN
      start_file_job IN.BIN "$out"
      wait_text "Press Esc to return to MENU"
      keys Space
      ;;
    esac
    wait_menu
    if [ "$i" = 20 ]; then
      files_before=$(open_files)
      rss_before=$(resident_kib)
    fi
  done
  files_after=$(open_files)
  rss_after=$(resident_kib)
  [ "$files_after" = "$files_before" ] ||
    fail "descriptors after $jobs jobs differ: $(diff <(echo "$files_before") <(echo "$files_after"))"
  growth=$((rss_after - rss_before))
  if ! sanitized; then
    [ "$growth" -le 256 ] ||
      fail "resident memory grew by $growth KiB over $((jobs - 20)) jobs ($rss_before -> $rss_after)"
  fi
  expect_transform "$work/OUT0.BIN" "$work/IN.BIN"
  expect_transform "$work/OUT1.BIN" "$work/IN.BIN"
  finish_with_x
  pass "$jobs jobs, $failures failing; $(echo "$files_after" | wc -l) descriptors; VmRSS $rss_before -> $rss_after KiB"
  ;;
terminals)
  # environment | outcome: screen (title screen, menu, X, status 0) or refused (status 2 and a
  # message naming the problem)
  results=()
  while IFS='|' read -r environment outcome message; do
    # shellcheck disable=SC2086
    start_program $environment
    go
    case $outcome in
    screen)
      to_menu K
      finish_with_x
      ;;
    refused)
      wait_exit
      expect_exit_status 2
      grep -qF -- "$message" "$work/stderr" ||
        fail "$environment: no message about '$message': $(cat "$work/stderr")"
      cmp -s "$work/modes.before" "$work/modes.after" || fail "$environment: modes changed"
      ;;
    esac
    results+=("$environment: $outcome")
  done <<'EOF'
-u TERM|refused|TERM is not set
TERM=dumb|refused|"dumb"
TERM=no-such-terminal|refused|no-such-terminal
TERM=vt100|screen|
TERM=screen|screen|
TERM=tmux-256color|screen|
TERM=xterm-256color|screen|
NO_COLOR=1|screen|
-u LC_ALL -u LC_CTYPE LANG=C|screen|
LC_ALL=C|screen|
LC_ALL=POSIX TERM=vt100 NO_COLOR=1|screen|
EOF
  pass "$(printf '%s; ' "${results[@]}")"
  ;;
signals_at_prompt)
  # signal | number
  while read -r signal number; do
    start_program
    go
    to_menu K
    pid=$(program_pid)
    kill -s "$signal" "$pid"
    wait_exit
    expect_exit_status $((128 + number))
    expect_restored
    [ ! -e /proc/"$pid" ] || fail "SIG$signal: the process is still there"
  done <<EOF
INT 2
TERM 15
HUP 1
QUIT 3
EOF
  pass
  ;;
signals_mid_job)
  # A sparse input far larger than can be done in the time; once the output has grown, the
  # signal. What was written is the transform of the input's first bytes.
  size=$((64 << 30))
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    big_dir=$(mktemp -d /dev/shm/tarnwell-rel.XXXXXX)
    at_exit rm -rf "$big_dir"
    ln -s "$big_dir/BIG.BIN" "$work/BIG.BIN"
  fi
  truncate -s "$size" "$work/BIG.BIN"
  random_file "$work/head" 100000
  dd if="$work/head" of="$work/BIG.BIN" conv=notrunc status=none
  grown() { [ -e "$work/OUT.BIN" ] && [ "$(size_of "$work/OUT.BIN")" -ge $((1 << 20)) ]; }
  # signal | number | a key instead of a signal
  while read -r signal number; do
    rm -f "$work/OUT.BIN"
    start_program
    go
    to_menu K
    pid=$(program_pid)
    start_file_job BIG.BIN OUT.BIN
    wait_for "the output to grow" "$wait_seconds" grown
    if [ "$signal" = Ctrl+C ]; then
      keys C-c
    else
      kill -s "$signal" "$pid"
    fi
    wait_exit
    expect_exit_status $((128 + number))
    expect_restored
    [ ! -e /proc/"$pid" ] || fail "$signal: the process is still there"
    n=$(size_of "$work/OUT.BIN")
    [ "$n" -lt "$size" ] || fail "$signal: the job had ended before the signal"
    expect_written_prefix "$work/OUT.BIN" "$work/BIG.BIN" >/dev/null
    # INT, TERM and HUP stop the job at a chunk's end and say how far it came, once the
    # terminal is back; QUIT ends it at once, and Ctrl+C is Ctrl+Break: neither says a word.
    case $signal in
    INT | TERM | HUP)
      grep -qxF "tarnwell: OUT.BIN: stopped by SIG$signal; $n of $size bytes transformed and written" \
        "$work/stderr" || fail "$signal: the report is: $(cat "$work/stderr")"
      ;;
    *) grep -q "^tarnwell" "$work/stderr" && fail "$signal: a report: $(cat "$work/stderr")" ;;
    esac
  done <<EOF
INT 2
TERM 15
HUP 1
QUIT 3
Ctrl+C 2
EOF
  pass
  ;;
ctrl_c_at_prompt)
  # Ctrl+C is Ctrl+Break: at a prompt it ends the program at once, status 130, at the menu as
  # in the middle of a typed file name.
  for where in menu file_name; do
    start_program
    go
    to_menu K
    if [ "$where" = file_name ]; then
      keys f
      wait_text "Enter Input  dr:filename.ext"
      typed IN.B
    fi
    keys C-c
    wait_exit
    expect_exit_status 130
    expect_restored
  done
  pass
  ;;
output_pipe_waits)
  # An output pipe with no reader, and one whose reader takes nothing: the screen says the
  # program waits, and Ctrl+C (Ctrl+Break) still ends it, with the terminal restored. A reader
  # that comes later gets the whole transform.
  random_file "$work/IN.BIN" 300000
  mkfifo "$work/PIPE"
  waiting="Waiting for the reader of the output pipe - Ctrl+Break ends the program"
  for how in none:Ctrl+C idle:Ctrl+C idle:TERM; do
    reader=${how%:*}
    holder=
    if [ "$reader" = idle ]; then
      # Holds the pipe open for reading and never reads: the pipe fills and writes wait.
      # shellcheck disable=SC2217
      sleep 60 <"$work/PIPE" &
      holder=$!
      at_exit kill "$holder"
    fi
    start_program
    go
    to_menu K
    start_file_job IN.BIN PIPE
    wait_text "$waiting"
    if [ "${how#*:}" = TERM ]; then
      # A stop signal while the job waits: the job stops there, as after a chunk.
      kill -s TERM "$(program_pid)"
      wait_exit
      expect_exit_status 143
    else
      keys C-c
      wait_exit
      expect_exit_status 130
    fi
    expect_restored
    if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  done
  # The reader comes once the program waits: the job goes on and ends as any other.
  start_program
  go
  to_menu K
  start_file_job IN.BIN PIPE
  wait_text "$waiting"
  cat "$work/PIPE" >"$work/FROM_PIPE" &
  wait_text "Press Esc to return to MENU"
  pane_has "$waiting" && fail "the notice stayed after the wait"
  wait
  expect_transform "$work/FROM_PIPE" "$work/IN.BIN"
  keys Space
  wait_menu
  finish_with_x
  pass
  ;;
typed_names)
  # Names typed in UTF-8: a-z are upper-cased, the rest kept; the existing input is found
  # whatever its case, and the new output is made with the name as upper-cased.
  random_file "$work/données ä.bin" 5000
  start_program
  go
  to_menu K
  start_file_job "données ä.bin" "sortie é.bin"
  wait_text "Press Esc to return to MENU"
  keys Space
  wait_menu
  finish_with_x
  [ -f "$work/SORTIE é.BIN" ] || fail "no 'SORTIE é.BIN' made: $(ls "$work")"
  expect_transform "$work/SORTIE é.BIN" "$work/données ä.bin"
  pass
  ;;
batch_question_keys)
  # The parameter error report's question reads one key raw from the terminal: a signal there
  # (Ctrl+C's SIGINT, sent to the program alone so that the pane's shell lives on as a user's
  # shell would) ends the program with the terminal's modes as they were; an F-key is an
  # answer other than C. (That nothing of the F-key is left for the shell is shown on a
  # pseudo-terminal by the plain device's tests.)
  # key or signal | exit status
  while read -r key expected; do
    program_args=("/KW=$KW" "/FI=IN.BIN")
    start_program
    go
    wait_text "Want to continue or end program? c/E"
    case $key in
    SIG*) kill -s "${key#SIG}" "$(program_pid)" ;;
    *) keys "$key" ;;
    esac
    wait_exit
    expect_exit_status "$expected"
    cmp -s "$work/modes.before" "$work/modes.after" || fail "$key: terminal modes not restored"
    wait_text "AFTER THE PROGRAM"
  done <<'EOF2'
SIGINT 130
SIGHUP 129
F1 1
EOF2
  program_args=()
  pass
  ;;
*)
  fail "no such case"
  ;;
esac
