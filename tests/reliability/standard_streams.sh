#!/usr/bin/env bash
# The program's standard input, output and error: started with one of them closed, it opens
# /dev/null in its place before anything else, so no file of the job becomes its screen or its
# keyboard; and its own text never goes into the data when the output is its standard output.
#
#   standard_streams.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
. "$(dirname "$0")/lib.sh"

# hold_on_fifo REDIRECTION...: starts a batch job whose output is a FIFO nobody reads yet, with
# the given redirections of its standard descriptors; leaves $pid.
hold_on_fifo() {
  rm -f "$work/OUT.FIFO"
  mkfifo "$work/OUT.FIFO"
  (
    cd "$work" && close_inherited
    eval "exec $* \"\$bin\" /KW=$KW /FI=IN.BIN /FO=OUT.FIFO"
  ) &
  pid=$!
}

case $case in
closed_descriptors)
  need_root_for_descriptors
  random_file "$work/IN.BIN" 100000
  cp "$work/IN.BIN" "$work/input.orig"
  # redirections | the descriptor found closed
  while IFS='|' read -r redirections closed; do
    hold_on_fifo "$redirections"
    # The input is open; the output waits in its open for a reader.
    opened() { [ "$(readlink /proc/"$pid"/fd/3 2>/dev/null)" = "$work/IN.BIN" ]; }
    wait_for "the job to open its input as descriptor 3 ($redirections)" "$wait_seconds" opened
    target=$(readlink /proc/"$pid"/fd/"$closed")
    [ "$target" = /dev/null ] || fail "$redirections: descriptor $closed is $target, not /dev/null"
    cat "$work/OUT.FIFO" >"$work/out"
    set +e
    wait "$pid"
    status=$?
    set -e
    [ "$status" = 0 ] || fail "$redirections: exit status $status"
    expect_same "$work/IN.BIN" "$work/input.orig" "$redirections: the input was changed"
    expect_transform "$work/out" "$work/IN.BIN"
  done <<'EOF2'
<&- >/dev/null 2>/dev/null|0
</dev/null >&- 2>/dev/null|1
</dev/null >/dev/null 2>&-|2
<&- >&- 2>&-|1
EOF2
  # The report of an empty input, with standard output closed: the file stays empty.
  : >"$work/EMPTY"
  set +e
  (cd "$work" && exec "$bin" "/KW=$KW" /FI=EMPTY /FO=OUT.BIN </dev/null >&- 2>/dev/null)
  status=$?
  set -e
  [ "$status" = 1 ] || fail "the empty input: exit status $status, expected 1"
  [ ! -s "$work/EMPTY" ] || fail "the report was written into the input: $(cat "$work/EMPTY")"
  pass
  ;;
output_is_stdout)
  # The output named as the program's own standard output: the data holds the transform and
  # nothing else, and the screen's empty lines go to standard error, or nowhere when that is
  # the output too.
  random_file "$work/IN.BIN" 100000
  run() {
    (cd "$work" && close_inherited && eval "$1")
  }
  # how it is run @ where the data ends up @ what stderr must hold
  while IFS='@' read -r how data text; do
    rm -f "$work/out.bin" "$work/err"
    run "$how" || fail "$how: exit status $?"
    expect_transform "$work/$data" "$work/IN.BIN"
    case $text in
    lines) [ "$(od -An -c "$work/err" | tr -d ' ')" = '\n\n' ] ||
      fail "$how: standard error holds $(od -An -c "$work/err")" ;;
    none) [ ! -s "$work/err" ] || fail "$how: standard error holds $(cat "$work/err")" ;;
    esac
  done <<EOF2
"\$bin" /KW=$KW /FI=IN.BIN /FO=/dev/stdout </dev/null >out.bin 2>err@out.bin@lines
"\$bin" /KW=$KW /FI=IN.BIN /FO=/dev/stdout </dev/null 2>err | cat >out.bin@out.bin@lines
"\$bin" /KW=$KW /FI=IN.BIN /FO=/dev/fd/1 </dev/null >out.bin 2>err@out.bin@lines
"\$bin" /KW=$KW /FI=IN.BIN /FO=/dev/stdout </dev/null >out.bin 2>&1@out.bin@none
EOF2
  pass
  ;;
stdout_appends)
  # Standard output appended to, named as the output on either road (with -f too, which would
  # replace a file it opened anew): the data goes after what the file held, which stays.
  random_file "$work/IN.BIN" 513
  echo "$KW" >"$work/key"
  while read -r args; do
    echo "an earlier line" >"$work/app.log"
    (cd "$work" && close_inherited && eval "exec \"\$bin\" $args" >>app.log 2>/dev/null) ||
      fail "$args: exit status $?"
    [ "$(head -1 "$work/app.log")" = "an earlier line" ] || fail "$args: the earlier line is gone"
    tail -c +17 "$work/app.log" >"$work/appended"
    expect_transform "$work/appended" "$work/IN.BIN"
    [ "$(size_of "$work/app.log")" = $((16 + 513)) ] ||
      fail "$args: app.log holds $(size_of "$work/app.log") bytes"
  done <<EOF2
/KW=$KW /FI=IN.BIN /FO=/dev/stdout </dev/null
-k key -o /dev/stdout IN.BIN </dev/null
-k key -f -o /dev/stdout IN.BIN </dev/null
-k key -f -o /dev/fd/1 - <IN.BIN
-k key -o - IN.BIN </dev/null
EOF2
  pass
  ;;
closed_data_streams)
  # A data stream that was closed at start is no place to read or write the data: the job
  # fails, says so, and swallows nothing, as cat does.
  random_file "$work/IN.BIN" 1000
  echo "$KW" >"$work/key"
  # redirections and arguments @ the status @ the message (a keyword that cannot be read is a
  # keyword error, 1)
  while IFS='@' read -r how expected message; do
    set +e
    (cd "$work" && close_inherited && eval "exec \"\$bin\" $how" 2>"$work/err")
    status=$?
    set -e
    [ "$status" = "$expected" ] || fail "$how: exit status $status, expected $expected"
    grep -qF "$message" "$work/err" || fail "$how: the message is: $(cat "$work/err")"
  done <<'EOF2'
-k key -c IN.BIN >&-@2@tarnwell: stdout: bad file descriptor
-k key <IN.BIN >&-@2@tarnwell: stdout: bad file descriptor
-k key <&- >out@2@tarnwell: stdin: bad file descriptor
/KW=A1B2C3D4 /FI=IN.BIN /FO=/dev/stdout </dev/null >&-@2@/DEV/STDOUT: bad file descriptor
--keyword-fd 0 -c IN.BIN <&- >out@1@tarnwell: descriptor 0: the keyword descriptor: bad file descriptor
EOF2
  pass
  ;;
*)
  fail "no such case"
  ;;
esac
