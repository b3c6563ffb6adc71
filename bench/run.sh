#!/usr/bin/env bash
# Runs the benchmarks of a build with -DTARNWELL_BENCH=ON, then times the batch run of the
# program on a large file in the page cache against dd bs=1M and openssl's AES-128-CTR, in
# alternation over several rounds, and shows the ratios and the program's peak resident size.
#
#   bench/run.sh <builddir>
#
# Environment: TARNWELL_BENCH_MIB (file size, default 1024), TARNWELL_BENCH_ROUNDS (timed rounds,
# default 7, after one untimed warm-up round), TARNWELL_BENCH_ARGS (extra Google Benchmark
# arguments). The temporary files live in the build directory, so on the disk of the tree.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <builddir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
bench_bin=$build/tarnwell_bench
prog=$build/tarnwell
mib=${TARNWELL_BENCH_MIB:-1024}
rounds=${TARNWELL_BENCH_ROUNDS:-7}
gnu_time=/usr/bin/time
for tool in "$bench_bin" "$gnu_time"; do
  [ -x "$tool" ] || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
# Without the program the benchmarks and the other tools still run; the check at the end fails.
prog_ok=1
[ -x "$prog" ] || { echo "run.sh: $prog is missing: its column stays empty" >&2; prog_ok=0; }
command -v openssl >/dev/null || { echo "run.sh: openssl is missing" >&2; exit 2; }

# Room for the input and one output of each of the three tools.
need_kib=$(( (4 * mib + 64) * 1024 ))
have_kib=$(df -Pk "$build" | awk 'NR == 2 { print $4 }')
if [ "$have_kib" -lt "$need_kib" ]; then
  echo "run.sh: $(( need_kib / 1024 )) MiB needed in $build, $(( have_kib / 1024 )) MiB free" >&2
  exit 2
fi

tmp=$(mktemp -d "$build/bench-tmp.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

echo "== Machine"
echo "nproc: $(nproc)"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "kernel: $(uname -r)"
echo "filesystem: $(df -PT "$build" | awk 'NR == 2 { print $2 " on " $1 }')"
echo

echo "== Input: ${mib} MiB of random bytes"
head -c "$(( mib << 20 ))" /dev/urandom > "$tmp/IN.BIN"
sync
cat "$tmp/IN.BIN" > /dev/null  # in the page cache, clean
echo

echo "== Benchmarks"
# shellcheck disable=SC2086  # the extra arguments are meant to split
TARNWELL_BENCH_FILE=$tmp/IN.BIN "$bench_bin" --benchmark_out="$tmp/bench.csv" \
  --benchmark_out_format=csv ${TARNWELL_BENCH_ARGS:-}
echo
rate() {  # bytes per second of one benchmark, from the CSV
  awk -F, -v name="\"$1\"" '$1 == name { print $6 }' "$tmp/bench.csv"
}
engine_ratio() {  # <engine benchmark> <memcpy benchmark> <label>
  local e m
  e=$(rate "$1")
  m=$(rate "$2")
  [ -n "$e" ] && [ -n "$m" ] || return 0
  awk -v e="$e" -v m="$m" -v label="$3" \
    'BEGIN { printf "%-34s %6.2f GB/s  memcpy %6.2f GB/s  ratio %.2f\n", label, e / 1e9, m / 1e9, e / m }'
}
echo "== Engine against memcpy (same run)"
engine_ratio BM_Fast/65536 BM_Memcpy/65536 "fast, 64 KiB (in cache)"
engine_ratio BM_FastInPlace/65536 BM_Memcpy/65536 "fast in place, 64 KiB"
engine_ratio BM_Reference/65536 BM_Memcpy/65536 "byte loop, 64 KiB"
engine_ratio BM_Fast/268435456 BM_Memcpy/268435456 "fast, 256 MiB (memory)"
engine_ratio BM_FastInPlace/268435456 BM_Memcpy/268435456 "fast in place, 256 MiB"
engine_ratio BM_Reference/268435456 BM_Memcpy/268435456 "byte loop, 256 MiB"
echo
median_ms() {  # median real time of a repeated file benchmark, from the CSV
  awk -F, -v name="\"$1/iterations:1/repeats:5/real_time_median\"" '$1 == name { print $3 }' \
    "$tmp/bench.csv"
}
loop_ratio() {  # <benchmark> <label>
  local t c
  t=$(median_ms "$1")
  c=$(median_ms BM_CopyLoop1MiB)
  [ -n "$t" ] && [ -n "$c" ] || return 0
  awk -v t="$t" -v c="$c" -v label="$2" \
    'BEGIN { printf "%-34s %8.0f ms  copy loop %6.0f ms  ratio %.2f\n", label, t, c, t / c }'
}
echo "== In-process file benchmarks against the plain 1 MiB copy loop (medians)"
loop_ratio BM_TransformLoop1MiB "read, transform, write loop"
loop_ratio BM_TransformLoop1MiBOverlapped "the same, writing on its own thread"
loop_ratio BM_FileJobBatch "batch file job"
echo

# One timed run: wall seconds to $tmp/secs, peak resident KiB to $tmp/rss. Everything dirty is
# written back first and the tool's last output removed just before, so each run starts from the
# same state and finds free pages that are still warm.
timed() {  # <output file> <command...>
  local out=$1
  shift
  sync
  rm -f "$out"
  local start end
  start=$(date +%s%N)
  "$gnu_time" -f %M -o "$tmp/rss" "$@"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))" > "$tmp/usecs"
}

# One row of the table, in seconds; with the ratios when asked and the program's time is there.
row() {  # <label> <program usecs or ""> <dd usecs> <openssl usecs> [ratios]
  awk -v l="$1" -v p="$2" -v d="$3" -v s="$4" -v ratios="${5:-}" 'BEGIN {
    printf "%-8s %10s %10.3f %10.3f", l, p == "" ? "-" : sprintf("%.3f", p / 1e6), d / 1e6, s / 1e6
    if (ratios != "" && p != "") printf "   tarnwell/dd %.2f   tarnwell/openssl %.2f", p / d, p / s
    printf "\n"
  }'
}

declare -a t_prog=() t_dd=() t_ssl=()
rss_max=0
key=000102030405060708090a0b0c0d0e0f
iv=00000000000000000000000000000000
cd "$tmp"  # the program upper-cases its command tail: plain upper-case names in this folder
echo "== Batch run against dd and openssl, ${mib} MiB, $rounds rounds after a warm-up (seconds)"
printf '%-8s %10s %10s %10s\n' round tarnwell dd openssl
for (( r = 0; r <= rounds; ++r )); do
  p="" rss=0
  if (( prog_ok )); then
    timed TW.BIN "$prog" /KW=A1B2C3D4 /FI=IN.BIN /FO=TW.BIN > /dev/null || prog_ok=0
    p=$(cat usecs)
    rss=$(cat rss)
  fi
  timed DD.BIN dd if=IN.BIN of=DD.BIN bs=1M status=none
  d=$(cat usecs)
  timed SSL.BIN openssl enc -aes-128-ctr -K $key -iv $iv -in IN.BIN -out SSL.BIN
  s=$(cat usecs)
  if (( r == 0 )); then
    label=warm-up
  else
    label=$r
    (( prog_ok )) && t_prog+=("$p")
    t_dd+=("$d")
    t_ssl+=("$s")
    (( rss > rss_max )) && rss_max=$rss
  fi
  row "$label" "$p" "$d" "$s"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
minimum() { printf '%s\n' "$@" | sort -n | head -1; }
mp="" np=""
if (( ${#t_prog[@]} > 0 )); then
  mp=$(median "${t_prog[@]}")
  np=$(minimum "${t_prog[@]}")
fi
row median "$mp" "$(median "${t_dd[@]}")" "$(median "${t_ssl[@]}")" ratios
row best "$np" "$(minimum "${t_dd[@]}")" "$(minimum "${t_ssl[@]}")" ratios
# Each round's own ratios, whose median stands up best to a round slowed by the machine.
if (( ${#t_prog[@]} > 0 )); then
  per_round() {  # <other tool's times...>: the median of tarnwell's time over each
    local -a other=("$@") ratios=()
    for (( i = 0; i < ${#t_prog[@]}; ++i )); do
      ratios+=("$(awk -v p="${t_prog[i]}" -v o="${other[i]}" 'BEGIN { printf "%.4f", p / o }')")
    done
    median "${ratios[@]}"
  }
  awk -v d="$(per_round "${t_dd[@]}")" -v s="$(per_round "${t_ssl[@]}")" \
    'BEGIN { printf "median of the rounds'"'"' ratios:       tarnwell/dd %.2f   tarnwell/openssl %.2f\n", d, s }'
fi
echo "tarnwell peak resident size: $rss_max KiB ($(( (rss_max + 1023) / 1024 )) MiB)"
echo

# Start-up of the interactive program to its first title screen, in a tmux pane of 80 x 25,
# against a shell that prints the same words at once: the difference is the program's own.
first_screen_ms() {  # <command>: milliseconds until the pane shows the title screen's words
  local session="tarnwell-bench-$$" start end
  start=$(date +%s%N)
  tmux new-session -d -s "$session" -x 80 -y 25 "$1"
  for (( i = 0; i < 5000; ++i )); do
    if tmux capture-pane -p -t "$session" 2>/dev/null | grep -q "User-Supported Software"; then
      break
    fi
  done
  end=$(date +%s%N)
  tmux kill-session -t "$session" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}
if command -v tmux >/dev/null && [ -x "$prog" ]; then
  declare -a s_prog=() s_shell=()
  for (( r = 0; r < rounds; ++r )); do
    s_prog+=("$(first_screen_ms "$prog")")
    s_shell+=("$(first_screen_ms "echo User-Supported Software; sleep 10")")
  done
  echo "== Start-up to the first title screen (tmux, median of $rounds)"
  echo "tarnwell $(median "${s_prog[@]}") ms, a shell printing the same words $(median "${s_shell[@]}") ms"
  echo
fi

# The figures count only if the program did the work: same length, changed, and its own inverse.
echo "== Checking the batch run's output"
if [ $prog_ok -eq 1 ] && [ -f TW.BIN ] && [ "$(stat -c %s TW.BIN)" = "$(stat -c %s IN.BIN)" ] &&
   ! cmp -s TW.BIN IN.BIN; then
  rm -f DD.BIN SSL.BIN
  "$prog" /KW=A1B2C3D4 /FI=TW.BIN /FO=BACK.BIN > /dev/null
  if cmp -s BACK.BIN IN.BIN; then
    echo "ok: the output has the input's length, differs from it, and deciphers back to it"
    exit 0
  fi
  echo "FAILED: deciphering the output does not give back the input" >&2
  exit 1
fi
echo "FAILED: the batch run gave no output of the input's length (or the input unchanged);" \
     "its times above mean nothing" >&2
exit 1
