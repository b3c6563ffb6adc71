#!/usr/bin/env bash
# Times the command line for scripts: -o on 1 GiB to a new output against the DOS road's batch
# run and dd bs=1M, on the disk and on tmpfs; the filter in the middle of a pipe against cat in
# the same place (cat FILE | X | cat >/dev/null) on 1 GiB; and -j on 200 files of 4 MiB against
# one file at a time; in alternation over several rounds, with the medians and the median of the
# rounds' own ratios.
#
#   bench/cli.sh <builddir>
#
# Environment: TARNWELL_BENCH_MIB (the pipe's data, default 1024), TARNWELL_BENCH_FILES (default
# 200) and TARNWELL_BENCH_FILE_MIB (default 4), TARNWELL_BENCH_ROUNDS (default 7, after one
# untimed warm-up round). The temporary files live in the build directory.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1/tarnwell" ]; then
  echo "usage: $0 <builddir with tarnwell>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
prog=$build/tarnwell
mib=${TARNWELL_BENCH_MIB:-1024}
files=${TARNWELL_BENCH_FILES:-200}
file_mib=${TARNWELL_BENCH_FILE_MIB:-4}
rounds=${TARNWELL_BENCH_ROUNDS:-7}

tmp=$(mktemp -d "$build/bench-cli.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
echo A1B2C3D4 >key

usecs() { echo $(( $(date +%s%N) / 1000 )); }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# ratios A... -- B...: each round's A over its B.
ratios() {
  local -a a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for (( i = 0; i < ${#a[@]}; ++i )); do awk -v x="${a[i]}" -v y="${b[i]}" 'BEGIN { printf "%.4f\n", x / y }'; done
}
secs() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }

echo "== Machine"
echo "nproc: $(nproc); cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "filesystem: $(df -PT "$build" | awk 'NR == 2 { print $2 " on " $1 }')"
echo

# new_output_round DIR: one run of each way to a new output of DIR/IN.BIN, after sync so that
# no run pays for another's writeback; their times in microseconds to t_o, t_dos and t_dd.
new_output_round() {
  local dir=$1 s e
  rm -f "$dir"/OUT.*; sync
  s=$(usecs); "$prog" -q -k key -o "$dir/OUT.O" "$dir/IN.BIN"; e=$(usecs); t_o=$(( e - s ))
  sync
  s=$(usecs); (cd "$dir" && "$prog" /KW=A1B2C3D4 /FI=IN.BIN /FO=OUT.DOS >/dev/null); e=$(usecs)
  t_dos=$(( e - s ))
  sync
  s=$(usecs); dd if="$dir/IN.BIN" of="$dir/OUT.DD" bs=1M status=none; e=$(usecs); t_dd=$(( e - s ))
}

# new_output DIR WHERE: the rounds of -o against the DOS road and dd in DIR.
new_output() {
  local dir=$1 where=$2 r label
  head -c "$(( mib << 20 ))" /dev/urandom >"$dir/IN.BIN"
  sync
  cat "$dir/IN.BIN" >/dev/null
  echo "== -o to a new output of ${mib} MiB $where ($(df -PT "$dir" | awk 'NR == 2 { print $2 }')), $rounds rounds after a warm-up (seconds)"
  printf '%-8s %10s %10s %10s\n' round "-o" "/FO=" "dd bs=1M"
  local -a by_o=() by_dos=() by_dd=()
  for (( r = 0; r <= rounds; ++r )); do
    new_output_round "$dir"
    if (( r > 0 )); then by_o+=("$t_o"); by_dos+=("$t_dos"); by_dd+=("$t_dd"); label=$r; else label=warm-up; fi
    printf '%-8s %10s %10s %10s\n' "$label" "$(secs "$t_o")" "$(secs "$t_dos")" "$(secs "$t_dd")"
  done
  # shellcheck disable=SC2046
  printf '%-8s %10s %10s %10s   -o/DOS %s, -o/dd %s (medians of the rounds'"'"' ratios)\n' median \
    "$(secs "$(median "${by_o[@]}")")" "$(secs "$(median "${by_dos[@]}")")" \
    "$(secs "$(median "${by_dd[@]}")")" \
    "$(median $(ratios "${by_o[@]}" -- "${by_dos[@]}"))" "$(median $(ratios "${by_o[@]}" -- "${by_dd[@]}"))"
  cmp -s "$dir/OUT.O" "$dir/OUT.DOS" || { echo "FAILED: -o and the DOS road differ" >&2; exit 1; }
  "$prog" -k key -c "$dir/OUT.O" | cmp -s - "$dir/IN.BIN" || { echo "FAILED: -o's round trip" >&2; exit 1; }
  rm -f "$dir"/OUT.* "$dir/IN.BIN"
  echo
}

new_output "$tmp" "on the disk"
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $(( (3 * mib + 64) * 1024 )) ]; then
  shm=$(mktemp -d /dev/shm/tarnwell-bench.XXXXXX)
  trap 'rm -rf "$tmp" "$shm"' EXIT
  new_output "$shm" "on tmpfs"
else
  echo "== -o on tmpfs: skipped, /dev/shm lacks the room for three outputs"
  echo
fi

head -c "$(( mib << 20 ))" /dev/urandom >IN
cat IN >/dev/null
echo "== The filter in a pipe against cat, ${mib} MiB, $rounds rounds after a warm-up (seconds)"
printf '%-8s %10s %10s\n' round tarnwell cat
declare -a t_tw=() t_cat=()
# Both sides read a pipe and write a pipe, so cat in front is the point, not a useless cat.
# shellcheck disable=SC2002
for (( r = 0; r <= rounds; ++r )); do
  s=$(usecs); cat IN | "$prog" -k key | cat >/dev/null; e=$(usecs); tw=$(( e - s ))
  s=$(usecs); cat IN | cat | cat >/dev/null; e=$(usecs); ct=$(( e - s ))
  if (( r > 0 )); then t_tw+=("$tw"); t_cat+=("$ct"); label=$r; else label=warm-up; fi
  printf '%-8s %10s %10s\n' "$label" "$(secs "$tw")" "$(secs "$ct")"
done
# ratios prints one word per round, split on purpose.
# shellcheck disable=SC2046
printf '%-8s %10s %10s   tarnwell/cat %s (median of the rounds'"'"' ratios)\n' median \
  "$(secs "$(median "${t_tw[@]}")")" "$(secs "$(median "${t_cat[@]}")")" \
  "$(median $(ratios "${t_tw[@]}" -- "${t_cat[@]}"))"
# The figures count only if the filter did the work. IN is only read, twice.
# shellcheck disable=SC2094
"$prog" -k key <IN | "$prog" -k key | cmp -s - IN || { echo "FAILED: the filter's round trip" >&2; exit 1; }
rm -f IN
echo

mkdir many
for (( i = 0; i < files; ++i )); do head -c "$(( file_mib << 20 ))" /dev/urandom >"many/f$i"; done
sync
cat many/* >/dev/null
jobs_n=$(nproc)
echo "== -S on $files files of $file_mib MiB: -j $jobs_n against -j 1, $rounds rounds after a warm-up (seconds)"
printf '%-8s %10s %10s\n' round "-j $jobs_n" "-j 1"
declare -a t_many=() t_one=()
for (( r = 0; r <= rounds; ++r )); do
  rm -f many/*.tw; sync
  s=$(usecs); "$prog" -q -k key -j "$jobs_n" -S .tw many/f*[0-9]; e=$(usecs); m=$(( e - s ))
  rm -f many/*.tw; sync
  s=$(usecs); "$prog" -q -k key -j 1 -S .tw many/f*[0-9]; e=$(usecs); o=$(( e - s ))
  if (( r > 0 )); then t_many+=("$m"); t_one+=("$o"); label=$r; else label=warm-up; fi
  printf '%-8s %10s %10s\n' "$label" "$(secs "$m")" "$(secs "$o")"
done
# shellcheck disable=SC2046
printf '%-8s %10s %10s   speed-up %s (median of the rounds'"'"' ratios)\n' median \
  "$(secs "$(median "${t_many[@]}")")" "$(secs "$(median "${t_one[@]}")")" \
  "$(median $(ratios "${t_one[@]}" -- "${t_many[@]}"))"
"$prog" -k key -c many/f0.tw | cmp -s - many/f0 || { echo "FAILED: a -S output" >&2; exit 1; }
echo "ok: the outputs decipher back to the inputs"
