#!/usr/bin/env bash
# The command line for scripts where a terminal, signals and faults come in: the keyword asked
# on the terminal without echo, the progress bar in a pane and its absence in a pipe, Ctrl+C,
# SIGTERM and SIGHUP in the middle of a job, and a full disk or a failing call while a file is
# replaced in place. One ctest case each; 77 means the machine does not allow the case.
#
#   cli_script.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
# shellcheck disable=SC2034  # private_mounts is read by lib.sh
[ "$case" = full_disk ] && private_mounts=1
# shellcheck source=../reliability/lib.sh
. "$(dirname "$0")/../reliability/lib.sh"

cd "$work"
printf '%s\n' "$KW" >key
# The leak checker of a sanitized build cannot work under strace's ptrace.
untraced_leaks=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")

# run_in_pane COMMAND: a fresh 80 x 25 pane running COMMAND with sh, on the pane's terminal;
# its exit status goes to $work/status.
run_in_pane() {
  rm -f "$work/status"
  # The pane's shell outlives a Ctrl+C meant for the command (a trap that runs a command is
  # not inherited: the command gets the signal as usual).
  cat >"$work/run.sh" <<EOF
cd "$work"
trap : INT
$1
echo \$? >"$work/status.tmp"
mv "$work/status.tmp" "$work/status"
echo "AFTER THE COMMAND"
$pane_drawn_mark
exec sleep 120
EOF
  new_pane tmux-256color
}

wait_status() {
  wait_for "the command to end" "${2:-$wait_seconds}" exited
  local got
  got=$(cat "$work/status")
  [ "$got" = "$1" ] || fail "exit status $got, expected $1"
}

# line_shown REGEX: one read of the pane has a line that matches REGEX; it is left in $line.
# A bar is read whole as it stands, not found in one read and then taken from the next, when
# it may have changed or gone.
line_shown() { line=$(pane | grep -E -- "$1"); }

# type_keyword PROMPT KEYWORD: waits for the prompt at the end of the pane's text, types.
type_keyword() {
  wait_text "$1"
  typed "$2"
  keys Enter
}

expect_no_temporary() {
  local left
  left=$(find "$work" -name '.tarnwell-*')
  [ -z "$left" ] || fail "a temporary file is left: $left"
}

# A reader that takes 1 MiB every 0.1 s: a job on a pipe into it lasts a few seconds.
slow_reader() {
  local _
  for _ in $(seq "$1"); do
    head -c 1048576 >/dev/null
    sleep 0.1
  done
  cat >/dev/null
}

# pid_under PID: the program's process, PID itself or a child of it (under strace).
pid_under() {
  local child
  for child in $1 $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    if [ "$(readlink /proc/"$child"/exe 2>/dev/null)" = "$bin" ]; then
      echo "$child"
      return
    fi
  done
}

# slowed COMMAND...: runs the program's COMMAND in the background with every write held up
# 0.15 s (a 1 MiB chunk per write), leaving $runner and, once it runs, $program.
slowed() {
  need_strace
  # With the stop signals at their defaults, as at a terminal: in the background of a script
  # SIGINT starts ignored, and the program keeps it so.
  "${untraced_leaks[@]}" env --default-signal=INT,HUP strace -f -o /dev/null \
    -e trace=write,pwrite64 -e inject=write,pwrite64:delay_exit=150000 "$@" \
    2>"$work/stderr" &
  runner=$!
  wait_for "the program to start under strace" "$wait_seconds" program_started
}
program_started() {
  program=$(pid_under "$runner")
  [ -n "$program" ]
}

# stop_with SIGNAL PID WAITED: sends SIGNAL to PID, waits for WAITED, leaves its $status.
stop_with() {
  kill -"$1" "$2"
  set +e
  wait "$3"
  status=$?
  set -e
}

# status_of COMMAND...: runs it with stderr to $work/stderr, leaves its exit status in $status.
status_of() {
  set +e
  "$@" 2>"$work/stderr"
  status=$?
  set -e
}

case $case in

prompt_without_echo)
  need_tmux
  random_file f 100000
  # A new file is asked for twice; the keyword is not echoed.
  run_in_pane "$bin -S .tw f"
  type_keyword "Keyword:" "$KW"
  type_keyword "Keyword again:" "$KW"
  wait_status 0
  expect_transform f.tw f
  pane_has "$KW" && fail "the keyword was echoed"
  # Two that differ are refused, and nothing is made.
  run_in_pane "$bin -S .x f"
  type_keyword "Keyword:" "$KW"
  type_keyword "Keyword again:" "0000AAAA"
  wait_status 1
  pane_has "tarnwell: the two keywords differ" || fail "no word on the differing keywords"
  [ ! -e f.x ] || fail "an output was made with differing keywords"
  # To standard output it is asked once.
  run_in_pane "$bin -c f >out"
  type_keyword "Keyword:" "$KW"
  wait_status 0
  expect_transform out f
  # Ctrl+C at the prompt: the terminal's echo comes back and the status is 130.
  run_in_pane "stty -g >modes.before; $bin -c f >out2; s=\$?; stty -g >modes.after; (exit \$s)"
  wait_text "Keyword:"
  keys C-c
  wait_status 130
  cmp -s modes.before modes.after || fail "the terminal's modes were not restored after Ctrl+C"
  pass
  ;;

from_finishes_dos_job)
  need_tmux
  # What a DOS in-place job leaves when it stops at byte n: the first n bytes done by the DOS
  # road, the rest as it was. The printed command finishes it with the keyword asked.
  random_file orig $((3 * 1048576 + 1234))
  n=$((1048576 + 512 * 7))
  head -c "$n" orig >P
  batch P P
  expect_success
  { cat P; tail -c +$((n + 1)) orig; } >F
  run_in_pane "$bin --in-place --from=$n -- F"
  type_keyword "Keyword:" "$KW"
  type_keyword "Keyword again:" "$KW"
  wait_status 0
  expect_transform F orig
  pass
  ;;

progress_bar)
  need_tmux
  # 24 MiB into a reader that takes 1 MiB each 0.1 s: the bar shows bytes, percentage and
  # rate while it runs, and is gone when the job ends.
  head -c $((24 * 1048576)) /dev/zero >big
  declare -f slow_reader >reader.sh
  run_in_pane ". ./reader.sh; $bin -k key -c big | slow_reader 24"
  wait_for "a bar with bytes, total, percentage, bar, rate and time left" "$wait_seconds" \
    line_shown ' / 24\.0 MiB .*%.*\[.*\].*MiB/s.* left'
  [ ${#line} -lt 80 ] || fail "the bar is as wide as the pane or wider: $line"
  wait_status 0
  pane_has "MiB/s" && fail "the bar was left on the screen after the job"
  # -q: no bar at all, watched while the job runs.
  run_in_pane ". ./reader.sh; $bin -q -k key -c big | slow_reader 24"
  while ! exited; do
    pane_has "MiB/s" && fail "a bar was drawn with -q"
    sleep 0.05
  done
  wait_status 0
  pass
  ;;

recover_bar)
  need_tmux
  # The keyword search on random bytes, which finds nothing after a few seconds: its bar shows
  # the share done while it runs and is gone when it ends.
  head -c 4000 /dev/urandom >noise
  run_in_pane "$bin --recover noise"
  wait_for "the search bar with its share done" "$wait_seconds" \
    line_shown 'searching noise \[.*\] .*%'
  [ ${#line} -lt 80 ] || fail "the search bar is as wide as the pane or wider: $line"
  wait_status 3 60
  pane_has "searching noise [" && fail "the search bar was left on the screen"
  pane_has "noise: no keyword found" || fail "no word that nothing was found"
  pass
  ;;

no_bar_in_a_pipe)
  # The same slow job with stderr on a pipe and on a file: nothing but data is written.
  head -c $((12 * 1048576)) /dev/zero >big
  "$bin" -k key -c big 2> >(cat >err_pipe) | slow_reader 12
  "$bin" -k key -c big 2>err_file | slow_reader 12
  sleep 0.2
  [ ! -s err_pipe ] || fail "stderr on a pipe got: $(od -c err_pipe | head -3)"
  [ ! -s err_file ] || fail "stderr on a file got: $(od -c err_file | head -3)"
  pass
  ;;

signals_in_a_filter)
  # Waiting on a pipe: the signal ends the wait; what was read before is written whole.
  # The size is read afresh on every try of the wait, not once before it.
  at_least() { [ "$(size_of "$1")" -ge "$2" ]; }
  random_file head3 $((3 * 1048576))
  mkfifo feed
  for sig in INT TERM HUP; do
    # A background job of a script starts with SIGINT ignored, and keeps it so: this one is
    # given the default, as a job started at a terminal has it.
    env --default-signal=INT,HUP "$bin" -k key <feed >out 2>err &
    pid=$!
    exec 3>feed
    cat head3 >&3
    wait_for "3 MiB written" "$wait_seconds" at_least out $((3 * 1048576))
    stop_with "$sig" "$pid" "$pid"
    exec 3>&-
    n=$(kill -l "$sig")
    [ "$status" = $((128 + n)) ] || fail "SIG$sig: status $status, expected $((128 + n))"
    grep -q "^tarnwell: stopped by signal $n " err || fail "SIG$sig: no report: $(cat err)"
    expect_transform out head3
  done
  pass
  ;;

signals_mid_file)
  # A slowed job stopped after its first chunks: for each kind of output, no partial output
  # and no temporary file is left, and the input is as it was.
  random_file f $((16 * 1048576))
  cp f orig
  touch -d 2001-02-03 f
  for mode in --in-place "-S .tw" "-o out"; do
    # shellcheck disable=SC2086  # the mode is an option and its value
    slowed "$bin" -k key $mode f
    wait_for "a first chunk written" "$wait_seconds" sh -c "find '$work' -name '.tarnwell-*' -size +0 | grep -q ."
    stop_with INT "$program" "$runner"
    [ "$status" = 130 ] || fail "$mode: status $status, expected 130: $(cat stderr)"
    grep -q "stopped by signal 2 (Interrupt): 0 of 1 files done" stderr ||
      fail "$mode: no report: $(cat stderr)"
    expect_same f orig "$mode: the input changed"
    [ "$(stat -c %Y f)" = "$(date -d 2001-02-03 +%s)" ] || fail "$mode: the input was touched"
    if [ -e f.tw ] || [ -e out ]; then fail "$mode: a partial output is left"; fi
    expect_no_temporary
  done
  pass
  ;;

signal_in_the_file_itself)
  # --in-place --from works in the file; stopped part way, it says how to go on, and that
  # command finishes the file to what an uninterrupted job gives.
  random_file orig $((12 * 1048576 + 99))
  n=5000
  { head -c "$n" orig | "$reference" "$KW" 0; tail -c +$((n + 1)) orig; } >F
  slowed "$bin" -k key --in-place --from=$n F
  wait_for "a first chunk written" "$wait_seconds" past_first_chunk "$program"
  stop_with TERM "$program" "$runner"
  [ "$status" = 143 ] || fail "status $status, expected 143: $(cat stderr)"
  command=$(sed -n 's/^tarnwell: F: stopped at byte [0-9]*; finish with: //p' stderr)
  [ -n "$command" ] || fail "no command to go on: $(cat stderr)"
  read -r -a words <<<"$command"
  [ "${words[0]}" = tarnwell ] || fail "the command is not tarnwell's: $command"
  "$bin" -k key "${words[@]:1}" || fail "the printed command failed: $command"
  expect_transform F orig
  pass
  ;;

ignored_signals)
  # Ignored at start, ignored throughout, as nohup and a script's & ask: the hangup and the
  # Ctrl+C leave the job to finish whole; SIGTERM stops it all the same.
  need_strace
  random_file f $((8 * 1048576))
  for sig in HUP INT TERM; do
    rm -f f.tw
    "${untraced_leaks[@]}" env --ignore-signal=HUP,INT strace -f -o /dev/null \
      -e trace=write,pwrite64 -e inject=write,pwrite64:delay_exit=100000 \
      "$bin" -k key -S .tw f 2>"$work/stderr" &
    runner=$!
    program=
    until [ -n "$program" ]; do program=$(pid_under "$runner"); sleep 0.01; done
    wait_for "a first chunk written" "$wait_seconds" sh -c "find '$work' -name '.tarnwell-*' -size +0 | grep -q ."
    stop_with "$sig" "$program" "$runner"
    if [ "$sig" = TERM ]; then
      [ "$status" = 143 ] || fail "SIGTERM: status $status, expected 143: $(cat stderr)"
      [ ! -e f.tw ] || fail "SIGTERM: a partial output is left"
    else
      [ "$status" = 0 ] || fail "SIG$sig ignored at start stopped the job: status $status: $(cat stderr)"
      expect_transform f.tw f
    fi
  done
  pass
  ;;

stalled_output)
  # -o a FIFO whose reader takes nothing: one SIGTERM ends the wait in the write, with the
  # report, not a second signal without one.
  random_file f $((3 * 1048576))
  mkfifo fifo
  # The reader holds the FIFO open and takes nothing.
  (exec 3<fifo && exec sleep 60) &
  reader=$!
  "$bin" -k key -o fifo f 2>"$work/stderr" &
  pid=$!
  waiting() { grep -q pipe_write /proc/"$pid"/wchan 2>/dev/null; }
  wait_for "the job to wait on the FIFO" "$wait_seconds" waiting
  stop_with TERM "$pid" "$pid"
  kill "$reader" 2>/dev/null || true
  [ "$status" = 143 ] || fail "status $status, expected 143: $(cat stderr)"
  grep -q "^tarnwell: stopped by signal 15 " stderr || fail "no report: $(cat stderr)"
  pass
  ;;

failure_in_the_file_itself)
  # --in-place --from in the file itself fails part way (a sparse file on a full tmpfs): the
  # report says up to which byte it is transformed and how to go on, and that command finishes
  # it once there is room.
  mount_small_tmpfs small 4M
  truncate -s $((20 * 1048576)) small/f
  status_of "$bin" -k key --in-place --from 0 small/f
  [ "$status" = 2 ] || fail "status $status, expected 2"
  grep -qx "tarnwell: small/f: no space left on device" stderr || fail "the message: $(cat stderr)"
  n=$(sed -n 's/^tarnwell: small\/f: transformed up to byte \([0-9]*\), the bytes from there on are as they were; finish with: .*/\1/p' stderr)
  [ -n "$n" ] || fail "no word of how far it is transformed: $(cat stderr)"
  head -c "$n" small/f | cmp -s - <(head -c "$n" /dev/zero | "$reference" "$KW" 0) ||
    fail "the first $n bytes are not transformed"
  cmp -s <(tail -c +$((n + 1)) small/f) <(head -c $((20 * 1048576 - n)) /dev/zero) ||
    fail "the bytes from $n on are not as they were"
  pass
  ;;

acl_carried)
  # A 0600 file with an ACL for a named user: its replacement keeps the ACL and an extended
  # attribute, so the owning group gains nothing and the named user keeps its access; a new
  # output, of -o or of the DOS form, gets the owning group's own share (none), not the ACL's
  # mask, nor the mode of a new file.
  need setfacl getfacl setfattr getfattr
  random_file f 5000
  chmod 600 f
  setfacl -m u:nobody:rw f 2>/dev/null || skip "this file system takes no ACLs"
  setfattr -n user.note -v kept f 2>/dev/null || skip "this file system takes no user attributes"
  before=$(getfacl -cp f)
  "$bin" -k key --in-place f || fail "--in-place failed"
  [ "$(getfacl -cp f)" = "$before" ] || fail "the ACL changed: $(getfacl -cp f)"
  [ "$(getfattr --only-values -n user.note f)" = kept ] || fail "the attribute is gone"
  "$bin" -k key -o out f || fail "-o failed"
  [ "$(stat -c %a out)" = 600 ] || fail "-o's output has mode $(stat -c %a out), not 600"
  (umask 022 && "$bin" /KW=A1B2C3D4 /FI=f /FO=DOS.OUT </dev/null >/dev/null) ||
    fail "the DOS form failed"
  [ "$(stat -c %a DOS.OUT)" = 600 ] || fail "the DOS form's output has mode $(stat -c %a DOS.OUT)"
  pass
  ;;

process_limit)
  # Ten processes at most for the user (threads count): the default -j cannot start a thread
  # per processor, and the work is done on fewer, down to one; every file is done, nothing left.
  [ "$(id -u)" = 0 ] && command -v setpriv prlimit >/dev/null || skip "needs root, setpriv, prlimit"
  for i in $(seq 1 32); do random_file "f$i" 300000; done
  chmod 777 "$work"
  chmod 644 f* key
  # setpriv itself starts the program: it still may when the build lies in a folder that only
  # root may enter, as a clone in root's home does, where a shell as nobody could not.
  status_of prlimit --nproc=10 setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$bin" -k key -S .tw f?*
  [ "$status" = 0 ] || fail "status $status, expected 0: $(cat stderr)"
  for i in $(seq 1 32); do expect_transform "f$i.tw" "f$i"; done
  expect_no_temporary
  pass
  ;;

full_disk)
  # A 3 MiB file system holding a 2 MiB file: its replacement cannot be written whole.
  mount_small_tmpfs small 3M
  random_file small/f $((2 * 1048576))
  cp small/f orig
  for mode in --in-place "-S .tw"; do
    # shellcheck disable=SC2086
    status_of "$bin" -k key $mode small/f
    [ "$status" = 2 ] || fail "$mode: status $status, expected 2"
    grep -qx "tarnwell: small/f.*: no space left on device" stderr ||
      fail "$mode: the message: $(cat stderr)"
    expect_same small/f orig "$mode: the original changed"
    [ ! -e small/f.tw ] || fail "$mode: a partial output is left"
    expect_no_temporary
  done
  pass
  ;;

failing_calls)
  # Each call of the replacement failing in turn: the original stays, no temporary is left,
  # and the message names the file and the reason.
  need_strace
  random_file f $((3 * 1048576))
  cp f orig
  # The read and write of the second chunk; the only fsync, fchmod and rename.
  while read -r call err when path reason; do
    aim=()
    [ "$path" = - ] || aim=(-P "$work/$path")
    status_of "${untraced_leaks[@]}" strace -f -o /dev/null "${aim[@]}" -e trace="$call" \
      -e inject="$call:error=$err:when=$when" "$bin" -k key --in-place f
    [ "$status" = 2 ] || fail "$call $err: status $status, expected 2"
    grep -qx "tarnwell: f: $reason" stderr || fail "$call $err: the message: $(cat stderr)"
    expect_same f orig "$call $err: the original changed"
    expect_no_temporary
  done <<'EOF'
write EIO 2 - input/output error
read EIO 2 f input/output error
fsync EIO 1 - input/output error
fchmod EPERM 1 - operation not permitted
rename EXDEV 1 - invalid cross-device link
EOF
  pass
  ;;

no_terminal)
  # Without a controlling terminal and with no other source, the keyword cannot be asked.
  need setsid
  random_file f 1000
  status_of setsid -w "$bin" -c f </dev/null >out
  [ "$status" = 1 ] || fail "status $status, expected 1"
  grep -qx "tarnwell: no terminal to ask the keyword on; give it with --keyword-file, --keyword-fd or --keyword-env" \
    stderr || fail "the message: $(cat stderr)"
  [ ! -s out ] || fail "data was written without a keyword"
  pass
  ;;

input_is_stdout)
  # A file appended to itself through stdout is refused, not read while it grows.
  random_file f 100000
  cp f orig
  for form in "-c f" "-"; do
    # shellcheck disable=SC2086,SC2094  # the form is options and names; f both ways is the case
    status_of timeout 20 "$bin" -k key $form <f >>f
    [ "$status" = 2 ] || fail "$form: status $status, expected 2"
    grep -q "is standard output as well" stderr || fail "$form: the message: $(cat stderr)"
    expect_same f orig "$form: the file changed"
  done
  pass
  ;;

terminal_output)
  need_tmux
  # Cipher text is not sprayed onto a terminal: the filter, -c and -o - refuse it there with a
  # word that names -o and -c; -f writes there all the same, and a redirection takes the data as
  # ever.
  random_file f 3000
  for form in "<f" "-c f" "-o - f"; do
    run_in_pane "$bin -k key $form 2>err"
    wait_status 1
    grep -q "^tarnwell: stdout: is a terminal, so the result is not written there; .*-o OUTPUT.* -c " err ||
      fail "$form: the message: $(cat err)"
  done
  # Asked with -f, a deciphered text is shown there.
  echo "the text that was enciphered" >plain
  "$bin" -k key -c plain >enc
  run_in_pane "$bin -k key -f -c enc 2>err"
  wait_status 0
  [ ! -s err ] || fail "-f: $(cat err)"
  pane_has "the text that was enciphered" || fail "-f: the text is not on the terminal"
  run_in_pane "$bin -k key -c f >out"
  wait_status 0
  expect_transform out f
  pass
  ;;

reader_leaves)
  # A reader that leaves the pipe ends the run as it ends cat: by SIGPIPE, without a word, so
  # that a pipeline under pipefail sees 141 and no failure report.
  random_file big $((8 * 1048576))
  for form in "" "-c big" "-o - big" "-v -c big big"; do
    set +e
    # shellcheck disable=SC2086  # the form is options and names
    "$bin" -k key $form <big 2>err | head -c 10 >/dev/null
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" = 141 ] || fail "'$form': status $status, expected 141: $(cat err)"
    [ ! -s err ] || fail "'$form': a word on stderr: $(cat err)"
  done
  pass
  ;;

keyword_without_line_end)
  # A keyword source that never ends a line is refused after 4 KiB instead of read for ever,
  # and a stop signal ends a read that waits on its source.
  random_file f 1000
  status_of timeout 20 "$bin" -k /dev/zero -c f >out
  [ "$status" = 1 ] || fail "/dev/zero: status $status, expected 1"
  grep -qx "tarnwell: /dev/zero: the keyword file: its first line is longer than 4096 bytes" stderr ||
    fail "/dev/zero: the message: $(cat stderr)"
  status_of timeout 20 "$bin" --keyword-fd 3 -c f 3< <(yes A | tr -d '\n') >out
  [ "$status" = 1 ] || fail "an endless stream: status $status, expected 1"
  grep -q "^tarnwell: descriptor 3: the keyword descriptor: its first line is longer" stderr ||
    fail "an endless stream: the message: $(cat stderr)"
  [ ! -s out ] || fail "data was written without a keyword"
  mkfifo silent
  sleep 60 >silent &
  writer=$!
  at_exit kill "$writer"
  for source in "--keyword-fd 3" "-k silent"; do
    # shellcheck disable=SC2086  # the source is an option and its value
    env --default-signal=INT "$bin" $source -c f 3<silent >out 2>err &
    pid=$!
    waiting() { grep -q pipe_read /proc/"$pid"/wchan 2>/dev/null; }
    wait_for "the keyword read to wait on the FIFO" "$wait_seconds" waiting
    stop_with INT "$pid" "$pid"
    [ "$status" = 130 ] || fail "$source: status $status, expected 130: $(cat err)"
    [ ! -s out ] || fail "$source: data was written without a keyword"
  done
  pass
  ;;

*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac
