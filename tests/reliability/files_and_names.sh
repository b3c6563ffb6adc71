#!/usr/bin/env bash
# Batch runs of the real program on the inputs and names where data is easiest to lose: a file
# transformed in place under another name for it, an input past 4 GiB, every byte value, and
# names with blanks, with accented letters, and with bytes that are no UTF-8 at all. Every
# output is checked against the reference transform.
#
#   files_and_names.sh TARNWELL REFERENCE CASE
bin=$(realpath "$1")
reference=$(realpath "$2")
case=$3
[ "$case" = inputs_only_read ] && private_mounts=1
. "$(dirname "$0")/lib.sh"

# expect_missing_input NAME: the run reported NAME as a missing input and ended from the
# parameter error report, with nothing on stderr.
expect_missing_input() {
  [ "$status" = 1 ] || fail "exit status $status for the missing input $1, expected 1"
  grep -qF "$1 does not exist or has 0 length" "$work/stdout" ||
    fail "no missing-input message for $1: $(cat "$work/stdout")"
  [ ! -s "$work/stderr" ] || fail "a missing input is no failure: $(cat "$work/stderr")"
}

case $case in
in_place)
  # The file named as both input and output, the two names differing: the result is the
  # out-of-place result, and every name still leads to the one file.
  # how the names are made | input name | output name
  while read -r how in out; do
    random_file "$work/F" $(((2 << 20) + 777))
    reference_of "$work/F" >"$work/expected"
    rm -f "$work/LINK"
    case $how in
    hard) ln "$work/F" "$work/LINK" ;;
    symbolic) ln -s F "$work/LINK" ;;
    esac
    batch "$in" "$out"
    expect_success
    expect_same "$work/F" "$work/expected" "$how: in place through $in and $out"
    case $how in
    hard) [ "$(stat -c %h "$work/F")" = 2 ] || fail "the hard link was broken" ;;
    symbolic) [ -L "$work/LINK" ] || fail "the symbolic link was replaced by a file" ;;
    esac
  done <<EOF
hard F LINK
hard LINK F
symbolic F LINK
symbolic LINK F
dot ./F F
dot F ./F
dot F $work/F
EOF
  pass
  ;;
inputs_only_read)
  # An input is opened for reading only and never created: a mistyped name, a symbolic link to
  # nothing and a name on a read-only file system leave the disk as it was, and the one open of
  # an input the job reads asks for reading only.
  random_file "$work/IN.BIN" 3000
  batch NOSUCH.TXT OUT.BIN
  expect_missing_input NOSUCH.TXT
  [ ! -e "$work/NOSUCH.TXT" ] || fail "the mistyped input was created"
  mkdir "$work/ELSEWHERE"
  ln -s ELSEWHERE/GONE.BIN "$work/LINK"
  batch LINK OUT.BIN
  expect_missing_input LINK
  [ ! -e "$work/ELSEWHERE/GONE.BIN" ] || fail "the link's target was created"
  mount_small_tmpfs "$work/RO" 64k
  cp "$work/IN.BIN" "$work/RO/"
  mount -o remount,ro "$work/RO" 2>/dev/null || skip "remounting read-only is refused here"
  batch RO/MISSING.BIN OUT.BIN
  expect_missing_input RO/MISSING.BIN
  batch RO/IN.BIN OUT.BIN
  expect_success
  expect_transform "$work/OUT.BIN" "$work/IN.BIN"
  if [ -e "$work/NOSUCH.TXT" ] || [ -e "$work/RO/MISSING.BIN" ]; then fail "an input was created"; fi
  if command -v strace >/dev/null; then
    # The leak checker of a sanitized build cannot work under ptrace.
    batch IN.BIN OUT2.BIN env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      strace -f -qq -e trace=open,openat -o "$work/trace"
    expect_success
    opens=$(grep -F '"IN.BIN"' "$work/trace") || fail "no open of IN.BIN traced"
    ! grep -qE 'O_RDWR|O_WRONLY|O_CREAT|O_TRUNC' <<<"$opens" ||
      fail "the input was opened for writing: $opens"
  fi
  pass
  ;;
every_byte_value)
  # 256 byte values in every position of the pointers' cycles, and a remainder block.
  every_byte=$(printf '\\%03o' $(seq 0 255))
  for _ in $(seq 300); do printf '%b' "$every_byte"; done >"$work/ALL.BIN"
  printf 'abcdefg' >>"$work/ALL.BIN"
  [ "$(size_of "$work/ALL.BIN")" = $((300 * 256 + 7)) ] || fail "the fixture is not as meant"
  batch ALL.BIN CIPHER.BIN
  expect_success
  expect_transform "$work/CIPHER.BIN" "$work/ALL.BIN"
  batch CIPHER.BIN BACK.BIN
  expect_success
  expect_same "$work/BACK.BIN" "$work/ALL.BIN" "the round trip did not give every byte back"
  pass
  ;;
past_4gib) # timeout: 180
  # A sparse input of 4 GiB + 1 MiB + 5000 bytes with data at its start, across the 4 GiB mark
  # and at its end. The output goes through a pipe (no 4 GiB on disk): its first MiB, the 2 MiB
  # around the mark and the tail are kept and checked against the reference at their offsets; a
  # length or an offset held in 32 bits would show as a short output or as the start's bytes
  # reappearing past the mark.
  sanitized && skip "4 GiB through a sanitized build takes too long"
  mib=$((1 << 20))
  four_gib=$((4096 * mib))
  total=$((four_gib + mib + 5000))
  # On a tmpfs the holes are read without filling the page cache with 4 GiB of zeros.
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    big_dir=$(mktemp -d /dev/shm/tarnwell-rel.XXXXXX)
    at_exit rm -rf "$big_dir"
    ln -s "$big_dir/BIG.BIN" "$work/BIG.BIN"
  fi
  truncate -s "$total" "$work/BIG.BIN"
  # place OFFSET FILE: FILE's bytes written into the input at OFFSET.
  place() { dd if="$2" of="$work/BIG.BIN" bs=64K seek="$1" oflag=seek_bytes conv=notrunc status=none; }
  # The same bytes at the start and across the mark: read from the wrong place, they would pass.
  random_file "$work/piece" 65536
  place 0 "$work/piece"
  place $((four_gib - 32768)) "$work/piece"
  random_file "$work/last" 5000
  place $((four_gib + mib)) "$work/last"
  [ "$(size_of "$work/BIG.BIN")" = "$total" ] || fail "the fixture is not as meant"
  set +e
  (cd "$work" && "$bin" "/KW=$KW" /FI=BIG.BIN /FO=/dev/fd/3 3>&1 >"$work/stdout" 2>"$work/stderr" \
    </dev/null) | {
    dd bs=1M count=1 iflag=fullblock of="$work/start" status=none
    dd bs=1M count=4094 iflag=fullblock of=/dev/null status=none
    dd bs=1M count=2 iflag=fullblock of="$work/mark" status=none
    cat >"$work/tail"
  }
  status=${PIPESTATUS[0]}
  set -e
  expect_success
  [ "$(size_of "$work/tail")" = 5000 ] || fail "the output is $(size_of "$work/tail") bytes short or long of $total"
  # region | its offset
  while read -r region offset; do
    dd if="$work/BIG.BIN" of="$work/$region.in" bs=1M skip="$offset" \
      count="$(size_of "$work/$region")" iflag=skip_bytes,count_bytes status=none
    reference_of "$work/$region.in" "$offset" >"$work/$region.expected"
    expect_same "$work/$region" "$work/$region.expected" "the output at $region ($offset)"
  done <<EOF
start 0
mark $((four_gib - mib))
tail $((four_gib + mib))
EOF
  pass "$total bytes"
  ;;
names)
  # A name is taken whole, blanks inside included, and upper-cased (the accented letters too)
  # when a new file is made; an existing file is found whatever its case.
  random_file "$work/in" 3000
  # input on disk | input as given | output as given | output made on disk
  while IFS='|' read -r on_disk given out made; do
    cp "$work/in" "$work/$on_disk"
    rm -f "$work/$made"
    batch "$given" "$out"
    expect_success
    [ -f "$work/$made" ] || fail "'$out' did not make '$made': $(ls "$work")"
    expect_transform "$work/$made" "$work/in"
    rm -f "$work/$on_disk" "$work/$made"
  done <<EOF
my file.bin|my file.bin|out file.bin|OUT FILE.BIN
two  blanks|  two  blanks  |  out  two  |OUT  TWO
données ä.bin|DONNÉES Ä.BIN|sortie é ñ.bin|SORTIE É Ñ.BIN
données ä.bin|données ä.bin|çà.bin|Çà.BIN
EOF
  pass
  ;;
bad_names)
  # Bytes that are no UTF-8, and a character the code page lacks, make a bad file name (64)
  # that names the character as "?", and nothing is created or changed.
  random_file "$work/IN.BIN" 3000
  cp "$work/IN.BIN" "$work/$(printf 'raw\351.bin')"
  folder() { find "$work" -mindepth 1 -maxdepth 1 ! -name stdout ! -name stderr -printf '%f\n' | sort; }
  before=$(folder)
  # input | output | line
  while IFS='|' read -r in out line shown; do
    in=$(printf '%b' "$in")
    out=$(printf '%b' "$out")
    batch "$in" "$out"
    expect_report 64 "$line"
    grep -qF "tarnwell: $shown: " "$work/stderr" || fail "the report does not show '$shown'"
    [ "$(folder)" = "$before" ] || fail "'$in' -> '$out' changed the folder: $(folder)"
  done <<'EOF'
raw\351.bin|OUT|3874|RAW?.BIN
IN.BIN|o\351ut|3970|O?UT
IN.BIN|\346\227\245\346\234\254.bin|3970|??.BIN
IN.BIN|half\303|3970|HALF?
EOF
  cmp -s "$work/IN.BIN" "$work/$(printf 'raw\351.bin')" || fail "the input was changed"
  pass
  ;;
*)
  fail "no such case"
  ;;
esac
