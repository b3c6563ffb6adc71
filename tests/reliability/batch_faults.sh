#!/usr/bin/env bash
# Batch runs of the real program against failing files and system calls: every failure ends
# the run with status 2 and a one-line report of the right error at the right numbered line,
# never a success or a killed process; the input is left alone and what was written before the
# failure stays on disk as the transform of the input's first bytes.
#
#   batch_faults.sh TARNWELL REFERENCE CASE
#
# Faults come from the machine where it can give them (/dev/full, a small tmpfs, resource
# limits, an unprivileged user) and otherwise from strace's fault injection, aimed with -P at
# the one file concerned.
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
[ "$case" = small_tmpfs ] && private_mounts=1
. "$(dirname "$0")/lib.sh"

# Input of 3 MiB and 100 bytes: whole blocks well past the first read, and a remainder block.
input_size=$(((3 << 20) + 100))
input_fixture "$input_size"


# inject SYSCALLS FAULT PATH: sets $injected to a strace prefix that fails SYSCALLS
# (comma-separated) on PATH only, and logs those calls to $work/strace.log.
inject() {
  injected=("${traced[@]}" -P "$3" -e "trace=$1" -e "inject=$1:$2")
}
# The leak checker of a sanitized build cannot work under ptrace.
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  strace -f -qq -o "$work/strace.log")

# How many times the program calls SYSCALLS on PATH in a run that succeeds.
count_calls() {
  rm -f "$work/OUT.BIN"
  batch IN.BIN OUT.BIN "${traced[@]}" -P "$2" -e "trace=$1"
  expect_success
  grep -c . "$work/strace.log" || true
}

case $case in
pipe_reader_leaves)
  # An output pipe whose reader stops early: a reported error, never a wait for ever.
  mkfifo "$work/PIPE"
  head -c 10 <"$work/PIPE" >/dev/null &
  batch IN.BIN PIPE timeout 20
  [ "$status" != 124 ] || fail "the program waited for ever on a pipe nobody reads"
  expect_report 75 2100
  input_untouched
  # A reader that takes everything gets everything.
  cat "$work/PIPE" >"$work/piped" &
  reader=$!
  batch IN.BIN PIPE timeout 20
  wait "$reader"
  expect_success
  expect_transform "$work/piped" "$work/IN.BIN"
  pass
  ;;
full_device)
  batch IN.BIN /dev/full
  expect_report 61 2100
  grep -q "^tarnwell: /DEV/FULL: no space left on device (.*) while writing" "$work/stderr" ||
    fail "the report does not lead with the output and the reason"
  input_untouched
  pass
  ;;
small_tmpfs)
  # A file system of 64 KiB.
  mount_small_tmpfs "$work/small" 64k
  batch IN.BIN small/OUT.BIN
  expect_report 61 2100
  input_untouched
  n=$(expect_written_prefix "$work/small/OUT.BIN" "$work/IN.BIN")
  [ "$n" -gt 0 ] || fail "nothing of the output was kept"
  grep -q "($n bytes transformed and written)" "$work/stderr" ||
    fail "the report does not say the $n bytes kept: $(cat "$work/stderr")"
  pass "$n bytes kept"
  ;;
file_size_limit)
  # A limit that cuts a write short, then refuses the next: error 61, not SIGXFSZ.
  limit=1500000
  batch IN.BIN OUT.BIN prlimit --fsize=$limit:$limit
  expect_report 61 2100
  n=$(expect_written_prefix "$work/OUT.BIN" "$work/IN.BIN")
  [ "$n" = $limit ] || fail "$n bytes written, expected the limit, $limit"
  input_untouched
  pass
  ;;
read_only_output)
  # An existing output that can only be read opens read-only and fails at its first write;
  # what it held stays.
  random_file "$work/RO.BIN" 1000
  cp "$work/RO.BIN" "$work/ro.orig"
  chmod 444 "$work/RO.BIN"
  batch IN.BIN RO.BIN "${unprivileged[@]}"
  expect_report 75 2100
  expect_same "$work/RO.BIN" "$work/ro.orig" "the read-only output was changed"
  input_untouched
  pass
  ;;
unwritable_directory)
  # A new output in a directory the user may not write to: refused when it is created.
  mkdir "$work/LOCKED"
  chmod 555 "$work/LOCKED"
  batch IN.BIN LOCKED/OUT.BIN "${unprivileged[@]}"
  expect_report 75 3970
  [ -z "$(ls "$work/LOCKED")" ] || fail "a file appeared in the locked directory"
  pass
  ;;
missing_directory)
  batch IN.BIN NOWHERE/OUT.BIN
  expect_report 76 3970
  [ ! -e "$work/NOWHERE" ] || fail "the missing directory was created"
  batch NOWHERE/IN.BIN OUT.BIN
  expect_report 76 3874
  [ ! -e "$work/OUT.BIN" ] || fail "an output was created for a missing input"
  pass
  ;;
directory_as_file)
  mkdir "$work/DIR"
  batch IN.BIN DIR
  expect_report 75 3970
  batch DIR OUT.BIN
  expect_report 75 3874
  [ ! -e "$work/OUT.BIN" ] || fail "an output was created for a directory input"
  pass
  ;;
too_many_files)
  # Standard input, output and error take descriptors 0 to 2: with 4 allowed the input opens and
  # the output cannot. (With 3 the loader itself cannot start the program.)
  need prlimit
  sanitized && skip "the sanitizers' run-time needs descriptors of its own"
  batch IN.BIN OUT.BIN prlimit --nofile=4:4
  expect_report 67 3970
  [ ! -e "$work/OUT.BIN" ] || fail "the output was created all the same"
  input_untouched
  pass
  ;;
read_errors)
  # A read that fails in the first whole block, in a later one, and in the remainder block.
  need_strace
  reads=$(count_calls read,pread64 "$work/IN.BIN")
  [ "$reads" -ge 3 ] || fail "only $reads reads of a 3 MiB input: no later block to fail"
  # failing read | line | bytes that must have been written before it
  while read -r when line; do
    rm -f "$work/OUT.BIN"
    inject read,pread64 error=EIO:when="$when" "$work/IN.BIN"
    batch IN.BIN OUT.BIN "${injected[@]}"
    expect_report 72 "$line"
    [ -e "$work/OUT.BIN" ] || fail "read $when: the output is gone"
    n=$(expect_written_prefix "$work/OUT.BIN" "$work/IN.BIN")
    case $when in
    1) [ "$n" = 0 ] || fail "read 1 failed, yet $n bytes were written" ;;
    *) [ "$n" -gt 0 ] || fail "read $when failed and nothing written before it was kept" ;;
    esac
    grep -q "^tarnwell: IN.BIN: .* while reading ($n bytes transformed and written)" "$work/stderr" ||
      fail "read $when: the report does not name the input and the $n bytes written"
    input_untouched
  done <<EOF
1 3980
2 2100
$reads 4092
EOF
  pass "$reads reads, each failure reported"
  ;;
write_errors)
  # A media error and a full disk on the output's second write.
  need_strace
  while read -r fault error; do
    rm -f "$work/OUT.BIN"
    inject write "$fault" "$work/OUT.BIN"
    batch IN.BIN OUT.BIN "${injected[@]}"
    expect_report "$error" 2100
    n=$(expect_written_prefix "$work/OUT.BIN" "$work/IN.BIN")
    [ "$n" -gt 0 ] || fail "$fault: the first write was not kept"
  done <<EOF
error=EIO:when=2 72
error=ENOSPC:when=2 61
error=EDQUOT:when=2 61
EOF
  input_untouched
  pass
  ;;
interrupted_calls)
  # A read or write interrupted before it moved a byte is tried again: the job succeeds.
  need_strace
  for target in read,pread64:IN.BIN write:OUT.BIN; do
    rm -f "$work/OUT.BIN"
    inject "${target%%:*}" error=EINTR:when=1+2 "$work/${target#*:}"
    batch IN.BIN OUT.BIN "${injected[@]}"
    expect_success
    expect_transform "$work/OUT.BIN" "$work/IN.BIN"
  done
  pass
  ;;
failing_cut_and_close)
  # The last steps of the job: cutting a longer old output to the input's length, and closing
  # the output. A failure in either is an error report, never a success.
  need_strace
  while read -r syscall longer_old_output; do
    rm -f "$work/OUT.BIN"
    [ "$longer_old_output" = yes ] && random_file "$work/OUT.BIN" $((input_size + 5000))
    inject "$syscall" error=EIO "$work/OUT.BIN"
    batch IN.BIN OUT.BIN "${injected[@]}"
    grep -q " $syscall(" "$work/strace.log" || fail "the job never called $syscall on the output"
    expect_report 72 4100
    # Every byte was written before the failure.
    head -c "$input_size" "$work/OUT.BIN" >"$work/written"
    expect_transform "$work/written" "$work/IN.BIN"
  done <<EOF
ftruncate yes
close no
EOF
  input_untouched
  pass
  ;;
input_changes_during_job)
  # The input's length is taken once, when it is opened. The job is held after that, at the
  # opening of its output (a FIFO, which waits for its reader, read only later), while the
  # input grows or shrinks: a grown input gives the output of the length it had and a note of
  # the bytes added, a shrunk one a clear error at the first block's read, with nothing written.
  # Started (its keyword already scrubbed from its command line) and asleep: the output's
  # opening waits for a reader. (Its descriptors and wait channel are shown to root only.)
  blocked_on_output() {
    tr '\0' ' ' </proc/"$pid"/cmdline | grep -qF "/KW=******** /FI=IN.BIN" &&
      grep -q '^State:.*S' /proc/"$pid"/status
  } 2>/dev/null
  # change | error | line (- -: success)
  while read -r change error line; do
    cp "$work/input.orig" "$work/IN.BIN"
    rm -f "$work/OUT.FIFO"
    mkfifo "$work/OUT.FIFO"
    (
      cd "$work" && close_inherited
      exec "$bin" "/KW=$KW" /FI=IN.BIN /FO=OUT.FIFO </dev/null >"$work/stdout" 2>"$work/stderr"
    ) &
    pid=$!
    wait_for "the job to wait on its output" "$wait_seconds" blocked_on_output
    case $change in
    grows) head -c 1000000 /dev/urandom >>"$work/IN.BIN" ;;
    shrinks) truncate -s 100 "$work/IN.BIN" ;;
    esac
    timeout 20 cat "$work/OUT.FIFO" >"$work/written" || fail "$change: the output could not be read"
    set +e
    wait "$pid"
    status=$?
    set -e
    if [ "$error" = - ]; then
      [ "$status" = 0 ] || fail "$change: exit status $status: $(cat "$work/stderr")"
      grep -qF "IN.BIN: 1000000 bytes were added to it during the job; OUT.FIFO holds the transform of its first $input_size bytes only" "$work/stderr" ||
        fail "$change: no word of the bytes added: $(cat "$work/stderr")"
      expect_transform "$work/written" "$work/input.orig"
    else
      expect_report "$error" "$line"
      [ ! -s "$work/written" ] || fail "$change: bytes were written from a shrunk input"
    fi
  done <<EOF
grows - -
shrinks 62 3980
EOF
  pass
  ;;
*)
  fail "no such case"
  ;;
esac
