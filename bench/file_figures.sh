#!/usr/bin/env bash
# The batch job against the copy and encryption tools, on the disk and in memory:
#
#   bench/file_figures.sh PROGRAM [ROUNDS]
#
# 1. 1 GiB of random bytes in a folder under /tmp (the disk) and under /dev/shm (tmpfs); in
#    each, a new output (removed just before each run) and an existing output of 1 GiB (the
#    one output file every tool writes over in turn), for the program's batch run, dd bs=1M,
#    cp, openssl enc -aes-128-ctr and age. Every round runs each tool once, in the same order,
#    after sync (no run pays for another's writeback); printed per tool: the median time, the
#    median of the rounds' own ratios tarnwell/tool, and the peak resident size (GNU time).
# 2. The cost in size: the program and dd on a new output under /tmp from 1 MiB to 4 GiB,
#    as nanoseconds per byte.
# 3. The start-up of a 1-byte batch run against cp (bench/startup_batch.py).
# Then checks that the program's output of each file deciphers back to the input.
#
# Environment: TARNWELL_FIGURES_MIB (default 1024), TARNWELL_FIGURES_LINEAR (sizes in MiB for
# part 2, default "1 4 16 64 256 1024 4096"; empty: skipped).
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PROGRAM [ROUNDS]" >&2
  exit 2
fi
prog=$(realpath "$1")
rounds=${2:-9}
mib=${TARNWELL_FIGURES_MIB:-1024}
linear=${TARNWELL_FIGURES_LINEAR-1 4 16 64 256 1024 4096}
here=$(cd "$(dirname "$0")" && pwd)
gnu_time=/usr/bin/time
for tool in "$gnu_time" dd cp openssl age age-keygen python3; do
  command -v "$tool" >/dev/null || { echo "file_figures: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done

folders=()
cleanup() { [ ${#folders[@]} -eq 0 ] || rm -rf "${folders[@]}"; }
trap cleanup EXIT

key=000102030405060708090a0b0c0d0e0f
iv=00000000000000000000000000000000
tools=(tarnwell dd cp openssl age)

# run_tool TOOL OUT: one run in the current folder, its wall time in microseconds to ./usecs
# and its peak resident size in KiB to ./rss.
run_tool() {
  local cmd
  case $1 in
  tarnwell) cmd=("$prog" /KW=A1B2C3D4 /FI=IN.BIN "/FO=$2") ;;
  dd) cmd=(dd if=IN.BIN "of=$2" bs=1M status=none) ;;
  cp) cmd=(cp IN.BIN "$2") ;;
  openssl) cmd=(openssl enc -aes-128-ctr -K "$key" -iv "$iv" -in IN.BIN -out "$2") ;;
  age) cmd=(age -r "$recipient" -o "$2" IN.BIN) ;;
  esac
  local start end
  start=$(date +%s%N)
  "$gnu_time" -f %M -o rss "${cmd[@]}" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >usecs
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# new_folder BASE MIB: a fresh folder under BASE with IN.BIN of MIB MiB in the page cache.
new_folder() {
  local dir
  dir=$(mktemp -d "$1/tarnwell-figures.XXXXXX")
  folders+=("$dir")
  head -c "$(($2 << 20))" /dev/urandom >"$dir/IN.BIN"
  sync
  cat "$dir/IN.BIN" >/dev/null
  echo "$dir"
}

# compare MODE: the rounds in the current folder; MODE new or existing.
compare() {
  local mode=$1 r t out
  declare -A times=() peak=()
  for t in "${tools[@]}"; do peak[$t]=0; done
  if [ "$mode" = existing ]; then
    out=OLD.BIN
    cp IN.BIN OLD.BIN
  fi
  printf '%-6s' round
  printf ' %10s' "${tools[@]}"
  echo
  for ((r = 0; r <= rounds; ++r)); do
    printf '%-6s' "$([ $r = 0 ] && echo warm || echo $r)"
    for t in "${tools[@]}"; do
      [ "$mode" = new ] && out=NEW.BIN
      sync
      [ "$mode" = new ] && rm -f NEW.BIN
      run_tool "$t" "$out"
      [ "$mode" = new ] && rm -f NEW.BIN  # no output of another tool lingers in memory
      printf ' %10.3f' "$(awk -v u="$(cat usecs)" 'BEGIN { print u / 1e6 }')"
      if [ $r -gt 0 ]; then
        times[$t]="${times[$t]:-} $(cat usecs)"
        [ "$(cat rss)" -gt "${peak[$t]}" ] && peak[$t]=$(cat rss)
      fi
    done
    echo
  done
  # shellcheck disable=SC2086  # the lists of times are meant to split
  read -r -a mine <<<"${times[tarnwell]}"
  printf '%-10s %10s %16s %12s\n' tool "median s" "tarnwell/tool" "peak RSS"
  for t in "${tools[@]}"; do
    read -r -a theirs <<<"${times[$t]}"
    local ratios=() i
    for ((i = 0; i < ${#mine[@]}; ++i)); do
      ratios+=("$(awk -v a="${mine[i]}" -v b="${theirs[i]}" 'BEGIN { printf "%.4f", a / b }')")
    done
    printf '%-10s %10.3f %16.2f %9d KiB\n' "$t" \
      "$(awk -v u="$(median "${theirs[@]}")" 'BEGIN { print u / 1e6 }')" \
      "$(median "${ratios[@]}")" "${peak[$t]}"
  done
}

echo "== Machine"
echo "nproc: $(nproc); cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "kernel: $(uname -r); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

age-keygen -o "${TMPDIR:-/tmp}/tarnwell-figures-age.key" 2>/dev/null
recipient=$(age-keygen -y "${TMPDIR:-/tmp}/tarnwell-figures-age.key")
rm -f "${TMPDIR:-/tmp}/tarnwell-figures-age.key"

for base in /tmp /dev/shm; do
  dir=$(new_folder "$base" "$mib")
  fs=$(df -PT "$dir" | awk 'NR == 2 { print $2 }')
  cd "$dir"
  for mode in new existing; do
    echo "== ${mib} MiB under $base ($fs), $mode output, $rounds rounds after a warm-up (seconds)"
    compare "$mode"
    echo
  done
  # The figures count only if the program did the work.
  "$prog" /KW=A1B2C3D4 /FI=IN.BIN /FO=TW.BIN >/dev/null
  "$prog" /KW=A1B2C3D4 /FI=TW.BIN /FO=BACK.BIN >/dev/null
  if cmp -s BACK.BIN IN.BIN && ! cmp -s TW.BIN IN.BIN; then
    echo "ok: under $base the output differs from the input and deciphers back to it"
  else
    echo "FAILED: under $base the output does not decipher back to the input" >&2
    exit 1
  fi
  cd /
  rm -rf "$dir"
  echo
done

if [ -n "$linear" ]; then
  echo "== Cost in size, new output under /tmp (median of 3 after a warm-up; ns per byte)"
  printf '%8s %12s %10s %12s %10s\n' MiB "tarnwell ms" "ns/byte" "dd ms" "ns/byte"
  for size in $linear; do
    dir=$(new_folder /tmp "$size")
    cd "$dir"
    declare -a tw=() dd=()
    for ((r = 0; r <= 3; ++r)); do
      for t in tarnwell dd; do
        sync
        rm -f NEW.BIN
        run_tool "$t" NEW.BIN
        rm -f NEW.BIN
        if [ $r -gt 0 ]; then
          if [ $t = tarnwell ]; then tw+=("$(cat usecs)"); else dd+=("$(cat usecs)"); fi
        fi
      done
    done
    awk -v s="$size" -v t="$(median "${tw[@]}")" -v d="$(median "${dd[@]}")" 'BEGIN {
      b = s * 1048576
      printf "%8d %12.1f %10.3f %12.1f %10.3f\n", s, t / 1e3, t * 1e3 / b, d / 1e3, d * 1e3 / b
    }'
    unset tw dd
    cd /
    rm -rf "$dir"
  done
  echo
fi

echo "== Start-up"
python3 "$here/startup_batch.py" "$prog"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
