#!/usr/bin/env bash
# Large files through the real program: the output's space reserved before the first write
# (batch and script command lines), the job split over threads giving the same bytes as one
# thread, a failure in any of its ranges leaving a correct prefix and saying the output is
# incomplete, and a disk too small for the reservation failing as it always did.
#
#   large_files.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
[ "$case" = disk_too_small ] && private_mounts=1
. "$(dirname "$0")/lib.sh"

# 96 MiB and 100 bytes: above the size from which the batch job goes in ranges, not a whole
# number of blocks.
input_size=$(((96 << 20) + 100))
input_fixture "$input_size"
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  strace -f -qq -o "$work/strace.log")

case $case in
reserved)
  # One fallocate of the input's length that keeps the output's size, from either command line.
  need_strace
  batch IN.BIN OUT.BIN "${traced[@]}" -e trace=fallocate
  expect_success
  expect_transform "$work/OUT.BIN" "$work/IN.BIN"
  grep -q "fallocate([0-9]*, FALLOC_FL_KEEP_SIZE, 0, $input_size) = 0" "$work/strace.log" ||
    fail "no reservation of $input_size bytes: $(cat "$work/strace.log")"
  printf '%s\n' "$KW" >"$work/KEY"
  set +e
  (cd "$work" && "${traced[@]}" -e trace=fallocate "$bin" -k KEY -o CLI.BIN IN.BIN) \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
  [ "$status" = 0 ] || fail "the script command line ended with $status: $(cat "$work/stderr")"
  expect_same "$work/CLI.BIN" "$work/OUT.BIN" "the two command lines disagree"
  grep -q "fallocate([0-9]*, FALLOC_FL_KEEP_SIZE, 0, $input_size) = 0" "$work/strace.log" ||
    fail "the script command line reserved nothing: $(cat "$work/strace.log")"
  pass
  ;;
same_bytes)
  # New output, longer old output, shorter old output, and in place: the same bytes.
  batch IN.BIN OUT.BIN
  expect_success
  expect_transform "$work/OUT.BIN" "$work/IN.BIN"
  for old in $((input_size + 3000000)) 4096; do
    random_file "$work/OLD.BIN" "$old"
    batch IN.BIN OLD.BIN
    expect_success
    expect_same "$work/OLD.BIN" "$work/OUT.BIN" "an older output of $old bytes"
  done
  cp "$work/IN.BIN" "$work/SELF.BIN"
  batch SELF.BIN SELF.BIN
  expect_success
  expect_same "$work/SELF.BIN" "$work/OUT.BIN" "in place"
  pass
  ;;
range_faults)
  # A read or write failing at its first chunks or further on: strace counts the calls of each
  # thread, so every range fails at that chunk of its own and the first failure is reported.
  need_strace
  while read -r syscall file when err number; do
    rm -f "$work/OUT.BIN"
    batch IN.BIN OUT.BIN "${traced[@]}" -P "$work/$file" -e "trace=$syscall" \
      -e "inject=$syscall:error=$err:when=$when"
    expect_report "$number" 2100
    grep -q "the output is incomplete and the input untouched" "$work/stderr" ||
      fail "the report does not say the output is incomplete: $(cat "$work/stderr")"
    n=$(expect_written_prefix "$work/OUT.BIN" "$work/IN.BIN")
    [ "$n" -lt "$input_size" ] || fail "the whole output was kept after a failure"
    grep -q "($n bytes transformed and written;" "$work/stderr" ||
      fail "the report does not give the $n bytes kept: $(cat "$work/stderr")"
    input_untouched
  done <<EOF
pread64 IN.BIN 2 EIO 72
pread64 IN.BIN 15 EIO 72
pwrite64 OUT.BIN 3 ENOSPC 61
pwrite64 OUT.BIN 20 EIO 72
EOF
  pass
  ;;
disk_too_small)
  # A file system of 40 MiB refuses the reservation: the job goes on one thread and ends as
  # it always did, at the blocks that fit, with no reserved block left behind.
  mount_small_tmpfs "$work/small" 40m
  batch IN.BIN small/OUT.BIN
  expect_report 61 2100
  n=$(expect_written_prefix "$work/small/OUT.BIN" "$work/IN.BIN")
  [ "$n" -gt $((30 << 20)) ] || fail "only $n bytes fitted on a disk of 40 MiB"
  grep -q "($n bytes transformed and written)" "$work/stderr" ||
    fail "the report does not say the $n bytes kept: $(cat "$work/stderr")"
  input_untouched
  pass "$n bytes kept"
  ;;
*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac
