#!/usr/bin/env bash
# Batch jobs that do not run alone: a stop signal in the middle of the job, data added to the
# input while it runs. Nothing is lost and nothing is left unsaid: a stopped job reports the
# bytes transformed and written (and, in place, how far the file is transformed and the command
# that finishes it) and ends by the signal; a grown input keeps what was added.
#
#   stopped_jobs.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
. "$(dirname "$0")/lib.sh"

# start_job IN OUT [PREFIX...]: a batch job in the background, its standard streams as batch()
# leaves them; $pid is the program.
start_job() {
  local in=$1 out=$2
  shift 2
  (
    cd "$work" && close_inherited
    exec "$@" "$bin" "/KW=$KW" "/FI=$in" "/FO=$out" </dev/null >"$work/stdout" 2>"$work/stderr"
  ) &
  pid=$!
}
finish_job() {
  set +e
  wait "$pid"
  status=$?
  set -e
}

# Every read of the input waits DELAY microseconds: a job lasts long enough to be caught in
# its middle, whatever the machine. The stop signals are at their defaults, as for a command
# typed at a shell (a script's background job would ignore SIGINT), and the leak checker of a
# sanitized build cannot work under ptrace.
slowly() {
  # shellcheck disable=SC2054  # the commas separate the signals of one option
  slow=(env --default-signal=INT,TERM,HUP "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    strace -f -qq -o /dev/null -e trace=pread64 -e "inject=pread64:delay_enter=$1")
}
# start_slow_job IN OUT DELAY: start_job under strace; $tracer is strace, $pid the program.
start_slow_job() {
  slowly "$3"
  start_job "$1" "$2" "${slow[@]}"
  tracer=$pid
  wait_for "the program under strace" "$wait_seconds" program_started
}
program_started() {
  pid=$(cat /proc/"$tracer"/task/*/children 2>/dev/null | awk '{ print $1 }')
  [ -n "$pid" ] && tr '\0' ' ' 2>/dev/null </proc/"$pid"/cmdline | grep -q "^$bin "
}
# stop_with SIGNAL: the signal to the program, then the end of the job ($status).
stop_with() {
  kill -s "$1" "$pid"
  pid=$tracer
  finish_job
}


# expect_transformed_up_to FILE ORIGINAL N: FILE's bytes [0, N) are the transform of ORIGINAL's,
# and its bytes from N on are ORIGINAL's.
expect_transformed_up_to() {
  head -c "$3" "$2" | "$reference" "$KW" 0 | cmp -s - <(head -c "$3" "$1") ||
    fail "the first $3 bytes of $1 are not the transform of $2's"
  cmp -s -i "$3:$3" "$1" "$2" || fail "the bytes of $1 from $3 on are not $2's"
}

case $case in
signals)
  need_strace
  need_root_for_descriptors
  # Once the job has written its first chunk, the signal. Out of place the job goes in ranges
  # on several threads; what stays is the part complete from byte 0.
  size=$((256 << 20))
  truncate -s "$size" "$work/ORIG.BIN"
  random_file "$work/head" 100000
  dd if="$work/head" of="$work/ORIG.BIN" conv=notrunc status=none
  # signal | number | in place | name of the file
  while read -r signal number where name; do
    if [ "$where" = in_place ]; then
      cp --sparse=always "$work/ORIG.BIN" "$work/$name"
      start_slow_job "$name" "$name" 20000
    else
      rm -f "$work/$name"
      start_slow_job ORIG.BIN "$name" 20000
    fi
    wait_for "SIG$signal: the job to write its first chunk" "$wait_seconds" past_first_chunk "$pid"
    stop_with "$signal"
    [ "$status" = $((128 + number)) ] || fail "SIG$signal: exit status $status"
    report=$(head -1 "$work/stderr")
    n=$(sed -n "s/^tarnwell: .*: stopped by SIG$signal; \([0-9]*\) of $size bytes transformed and written$/\1/p" <<<"$report")
    [ -n "$n" ] || fail "SIG$signal $where: the report is: $(cat "$work/stderr")"
    [ $((n % (1 << 20))) = 0 ] || fail "SIG$signal: $n bytes is not a whole number of chunks"
    if [ "$where" = in_place ]; then
      expect_transformed_up_to "$work/$name" "$work/ORIG.BIN" "$n"
      grep -qF "is transformed up to byte $n, the bytes from $n on are as they were" "$work/stderr" ||
        fail "SIG$signal: no word of how far the file is transformed: $(cat "$work/stderr")"
      # The last line is the command; read as the shell reads it, it names the file.
      command=$(tail -1 "$work/stderr")
      eval "set -- $command"
      [ "$*" = "tarnwell --in-place --from=$n -- $work/$name" ] ||
        fail "SIG$signal: the command is $command"
      rm -f "$work/$name"
    else
      [ "$(size_of "$work/$name")" = "$n" ] || fail "SIG$signal: the output holds other than $n bytes"
      expect_written_prefix "$work/$name" "$work/ORIG.BIN" >/dev/null
      [ "$(wc -l <"$work/stderr")" = 1 ] || fail "SIG$signal: more than one line: $(cat "$work/stderr")"
    fi
  done <<'EOF2'
INT 2 out_of_place OUT.BIN
TERM 15 out_of_place OUT.BIN
HUP 1 out_of_place OUT.BIN
TERM 15 in_place G.BIN
HUP 1 in_place MY'S FILE.BIN
EOF2
  pass
  ;;
finish_in_place)
  need_strace
  need_root_for_descriptors
  # An in-place job stopped part way, then finished by the command its report names: the file
  # is what one uninterrupted job makes of it.
  random_file "$work/input.orig" $((8 << 20))
  cp "$work/input.orig" "$work/G.BIN"
  start_slow_job G.BIN G.BIN 50000
  wait_for "the job to write its first chunk" "$wait_seconds" past_first_chunk "$pid"
  stop_with TERM
  [ "$status" = 143 ] || fail "exit status $status: $(cat "$work/stderr")"
  n=$(sed -n 's/^tarnwell: G.BIN is transformed up to byte \([0-9]*\),.*/\1/p' "$work/stderr")
  [ -n "$n" ] && [ "$n" -lt $((8 << 20)) ] || fail "the report is: $(cat "$work/stderr")"
  expect_transformed_up_to "$work/G.BIN" "$work/input.orig" "$n"
  # The command as printed, the keyword given on a descriptor instead of asked on the terminal.
  eval "set -- $(tail -1 "$work/stderr")"
  [ "$1" = tarnwell ] || fail "the last line is not the command: $*"
  shift
  (cd / && "$bin" --keyword-fd 3 "$@" 3<<<"$KW" </dev/null >"$work/stdout" 2>"$work/stderr") ||
    fail "the finishing command failed: $(cat "$work/stderr")"
  expect_transform "$work/G.BIN" "$work/input.orig"
  pass "stopped at byte $n, then finished"
  ;;
concurrent_jobs)
  need_strace
  need_root_for_descriptors
  # Two jobs with different inputs and the same output: while the first runs, the second is
  # refused as busy (error 70) before it writes anything, and the output is the first's alone.
  # In place the lock does not stand in the job's own way.
  random_file "$work/A.BIN" $((16 << 20))
  random_file "$work/B.BIN" $((3 << 20))
  start_slow_job A.BIN OUT.BIN 20000
  wait_for "the first job to write its first chunk" "$wait_seconds" past_first_chunk "$pid"
  first=$tracer
  batch B.BIN OUT.BIN
  expect_report 70 3970
  grep -qF "OUT.BIN: in use as the output of another job" "$work/stderr" ||
    fail "the report does not say why: $(cat "$work/stderr")"
  pid=$first
  finish_job
  [ "$status" = 0 ] || fail "the first job: exit status $status"
  expect_transform "$work/OUT.BIN" "$work/A.BIN"
  # Once the first has ended, the file is free again; in place too.
  batch B.BIN OUT.BIN
  expect_success
  expect_transform "$work/OUT.BIN" "$work/B.BIN"
  cp "$work/B.BIN" "$work/B.ORIG"
  batch B.BIN B.BIN
  expect_success
  expect_transform "$work/B.BIN" "$work/B.ORIG"
  pass
  ;;
stalled_output)
  # The output a FIFO whose reader takes nothing: the job waits in a write, and one stop signal
  # ends it there, with its report.
  random_file "$work/IN.BIN" $((3 << 20))
  rm -f "$work/OUT.FIFO"
  mkfifo "$work/OUT.FIFO"
  # The reader holds the FIFO open and takes nothing.
  (exec 3<"$work/OUT.FIFO" && exec sleep 60) &
  reader=$!
  # shellcheck disable=SC2054  # the commas separate the signals of one option
  start_job IN.BIN OUT.FIFO env --default-signal=INT,TERM,HUP
  waiting() { grep -q pipe_write /proc/"$pid"/wchan 2>/dev/null; }
  wait_for "the job to wait on the FIFO" "$wait_seconds" waiting
  kill -s TERM "$pid"
  finish_job
  kill "$reader" 2>/dev/null || true
  [ "$status" = 143 ] || fail "exit status $status, expected 143: $(cat "$work/stderr")"
  grep -q "^tarnwell: OUT.FIFO: stopped by SIGTERM; [0-9]* of $((3 << 20)) bytes transformed and written$" \
    "$work/stderr" || fail "the report is: $(cat "$work/stderr")"
  pass
  ;;
jobs_on_one_file)
  need_strace
  need_root_for_descriptors
  # A slowed DOS job holds its files; each job of either road that would change one of them, or
  # read the one it changes, is refused as busy before it writes, and the first job's result is
  # whole. Then the same the other way round.
  echo "$KW" >"$work/key"
  random_file "$work/F.ORIG" $((12 << 20))
  random_file "$work/A.BIN" $((12 << 20))
  # the slow DOS job's input and output @ the second job @ its status @ the message
  while IFS='@' read -r first second want message; do
    cp "$work/F.ORIG" "$work/F.BIN"
    rm -f "$work/OUT.BIN"
    cp "$work/F.ORIG" "$work/OUT.BIN"
    read -r in out <<<"$first"
    start_slow_job "$in" "$out" 20000
    wait_for "$first: the first chunk" "$wait_seconds" past_first_chunk "$pid"
    set +e
    (cd "$work" && close_inherited && eval "exec \"\$bin\" </dev/null $second" >/dev/null 2>"$work/second")
    got=$?
    set -e
    [ "$got" = "$want" ] || fail "$first / $second: status $got, expected $want: $(cat "$work/second")"
    grep -qF "$message" "$work/second" || fail "$first / $second: the message is: $(cat "$work/second")"
    pid=$tracer
    finish_job
    [ "$status" = 0 ] || fail "$first: the first job: status $status: $(cat "$work/stderr")"
    if [ "$in" = "$out" ]; then
      expect_transform "$work/F.BIN" "$work/F.ORIG"
    else
      expect_transform "$work/$out" "$work/$in"
    fi
  done <<'EOF2'
F.BIN F.BIN@-k key --in-place --from 0 F.BIN@2@tarnwell: F.BIN: in use by another job
F.BIN F.BIN@-k key --in-place F.BIN@2@tarnwell: F.BIN: in use by another job
F.BIN F.BIN@/KW=5C3E9A71 /FI=F.BIN /FO=OTHER.BIN@2@F.BIN: in use as the output of another job (error 70
F.BIN OUT.BIN@-k key --in-place F.BIN@2@tarnwell: F.BIN: in use by another job
A.BIN OUT.BIN@-k key -f -o OUT.BIN F.BIN@2@tarnwell: OUT.BIN: in use by another job
F.BIN F.BIN@-k key -o OTHER.BIN - <F.BIN@2@tarnwell: stdin: in use by another job
EOF2
  # A slowed job of the command line holds its file the same way against the DOS road.
  cp "$work/F.ORIG" "$work/F.BIN"
  slowly 20000
  (cd "$work" && close_inherited && exec "${slow[@]}" "$bin" -k key --in-place --from 0 F.BIN \
    </dev/null >/dev/null 2>"$work/cli_err") &
  tracer=$!
  wait_for "the command line's job" "$wait_seconds" program_started
  wait_for "its first chunk" "$wait_seconds" past_first_chunk "$pid"
  # Refused as it opens the input, which the other job writes.
  batch F.BIN F.BIN
  expect_report 70 3874
  pid=$tracer
  finish_job
  [ "$status" = 0 ] || fail "the command line's job: status $status: $(cat "$work/cli_err")"
  expect_transform "$work/F.BIN" "$work/F.ORIG"
  # A job of the command line whose output did not exist when it began: a DOS job that made it
  # meanwhile still writes it when the first is done, and -f does not replace it under that job.
  rm -f "$work/NEW.BIN"
  random_file "$work/S.BIN" $((3 << 20))
  slowly 300000
  slow=("${slow[@]/pread64/read,pread64}")  # a job in order reads with read
  (cd "$work" && close_inherited && exec "${slow[@]}" "$bin" -k key -f -o NEW.BIN S.BIN \
    </dev/null >/dev/null 2>"$work/cli_err") &
  tracer=$!
  cli_tracer=$tracer
  wait_for "the command line's job" "$wait_seconds" program_started
  wait_for "its first chunk" "$wait_seconds" past_first_chunk "$pid"
  start_slow_job A.BIN NEW.BIN 400000
  wait_for "the DOS job's first chunk" "$wait_seconds" past_first_chunk "$pid"
  set +e
  wait "$cli_tracer"
  got=$?
  set -e
  [ "$got" = 2 ] || fail "a new output made meanwhile: status $got: $(cat "$work/cli_err")"
  grep -qF "tarnwell: NEW.BIN: in use by another job" "$work/cli_err" ||
    fail "a new output made meanwhile: the message is: $(cat "$work/cli_err")"
  pid=$tracer
  finish_job
  [ "$status" = 0 ] || fail "the DOS job beside it: status $status: $(cat "$work/stderr")"
  expect_transform "$work/NEW.BIN" "$work/A.BIN"
  pass
  ;;
grown_input)
  need_strace
  # Every read of the input waits 20 ms, so the job lasts long enough for a line to be added
  # to the input while it runs; in place, the line stays; to another output, that output holds
  # the transform of the length the input had.
  need_root_for_descriptors
  random_file "$work/input.orig" $((24 << 20))
  for out in G.BIN OUT.BIN; do
    cp "$work/input.orig" "$work/G.BIN"
    rm -f "$work/OUT.BIN"
    start_slow_job G.BIN "$out" 20000
    wait_for "$out: the job to write its first chunk" "$wait_seconds" past_first_chunk "$pid"
    echo LOG >>"$work/G.BIN"
    pid=$tracer
    finish_job
    [ "$status" = 0 ] || fail "$out: exit status $status: $(cat "$work/stderr")"
    grep -qF "tarnwell: G.BIN: 4 bytes were added to it during the job; " "$work/stderr" ||
      fail "$out: no word of the bytes added: $(cat "$work/stderr")"
    if [ "$out" = G.BIN ]; then
      [ "$(tail -c 4 "$work/G.BIN")" = LOG ] || fail "the line added during the job was cut off"
      head -c $((24 << 20)) "$work/G.BIN" >"$work/transformed"
      expect_transform "$work/transformed" "$work/input.orig"
    else
      expect_transform "$work/OUT.BIN" "$work/input.orig"
      grep -qF "OUT.BIN holds the transform of its first $((24 << 20)) bytes only" "$work/stderr" ||
        fail "the note does not say what the output holds: $(cat "$work/stderr")"
    fi
  done
  pass
  ;;
*)
  fail "no such case"
  ;;
esac
