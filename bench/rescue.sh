#!/usr/bin/env bash
# The folder rescue against its goals, through the program:
#   - 10,000 small texts (0.5-20 KiB) under one keyword: looked at with --check, then found,
#     checked and deciphered into --output-dir in one run; the wall time, the peak resident size
#     against a tenth of the files (memory must not grow with their number), and every output
#     compared with its original;
#   - 200 files of every kind the search knows, each under its own keyword: each searched alone
#     (median and slowest per kind and over all, whether the keyword shown deciphers it byte for
#     byte), then the folder in one run into --output-dir;
#   - one text of 200 MiB: the search's wall time and peak resident size.
#
#   bench/rescue.sh <builddir>
#
# Environment: TARNWELL_BENCH_TEXTS (default 10000), TARNWELL_BENCH_MIXED (default 200),
# TARNWELL_BENCH_BIG_MIB (default 200; 0 leaves it out). The files live in the build directory
# and are removed at the end. Exits with status 1 when an output differs from its original.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1/tarnwell" ] || [ ! -x "$1/tarnwell_rescue_fixture" ]; then
  echo "usage: $0 <builddir with tarnwell and tarnwell_rescue_fixture>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
prog=$build/tarnwell
fixture=$build/tarnwell_rescue_fixture
texts=${TARNWELL_BENCH_TEXTS:-10000}
mixed=${TARNWELL_BENCH_MIXED:-200}
big_mib=${TARNWELL_BENCH_BIG_MIB:-200}
gnu_time=/usr/bin/time
[ -x "$gnu_time" ] || { echo "rescue.sh: $gnu_time is missing" >&2; exit 2; }

tmp=$(mktemp -d "$build/bench-rescue.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0

usecs() { echo $(( $(date +%s%N) / 1000 )); }
secs() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }
# Runs a command under GNU time; its wall seconds and peak resident MiB to t_wall and t_mib. The
# command's status (3 when a file has no sure keyword) is not a failure of the benchmark.
timed() {
  "$gnu_time" -f "%e %M" -o "$tmp/time" "$@" || true
  read -r t_wall kib < <(tail -n 1 "$tmp/time")  # after "Command exited with ..." if it did
  t_mib=$(( kib / 1024 ))
}
# Lines of "NUMBER" on stdin: the median and the largest.
stats() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%.3f %.3f\n", v[int((NR + 1) / 2)], v[NR] }'; }

echo "== Machine"
echo "nproc: $(nproc); cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "filesystem: $(df -PT "$build" | awk 'NR == 2 { print $2 " on " $1 }'); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# rescue_texts COUNT: the folder of COUNT texts checked, then rescued; the figures printed.
rescue_texts() {
  local count=$1 dir=$tmp/texts-$1 found
  "$fixture" texts "$dir" "$count" 7 >/dev/null
  cd "$dir"
  timed "$prog" --check -q -r enc --format tsv >check.tsv
  printf '%-34s %8s s %6s MiB peak\n' "--check, $count files" "$t_wall" "$t_mib"
  timed "$prog" --recover -q -r enc --output-dir out --format tsv >rescue.tsv
  printf '%-34s %8s s %6s MiB peak\n' "--recover --output-dir, $count files" "$t_wall" "$t_mib"
  found=$(awk -F '\t' '$2 == "enciphered" && $7 != ""' rescue.tsv | wc -l)
  echo "  written: $found of $count; searched (not carried): $(grep -vc 'the keyword of' rescue.tsv)"
  echo "  grades: $(awk -F '\t' '{ print $4 }' rescue.tsv | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')"
  if ! diff -rq plain out >/dev/null; then
    echo "FAILED: outputs of the $count texts differ from their originals" >&2
    failed=1
  fi
  cd "$tmp"
  rm -rf "$dir"
}

echo "== Texts of 0.5-20 KiB under one keyword, all processors"
rescue_texts "$(( texts / 10 ))"
rescue_texts "$texts"
echo

# rescue_mixed: the folder of files of every kind, each searched alone, then in one run.
rescue_mixed() {
  echo "== $mixed files of every kind, each under its own keyword: each searched alone"
  local dir=$tmp/mixed f name s e keyword grade exact kind med max all grades
  "$fixture" mixed "$dir" "$mixed" 11
  cd "$dir"
  printf '' >per_file.txt
  for f in enc/*; do
    name=${f#enc/}
    s=$(usecs)
    "$prog" --recover -q --format tsv "$f" >row || true
    e=$(usecs)
    keyword=$(awk -F '\t' 'NR == 1 { print $3 }' row)
    grade=$(awk -F '\t' 'NR == 1 { print ($4 == "" ? "none" : $4) }' row)
    exact=no
    if [ -n "$keyword" ]; then
      echo "$keyword" >key
      "$prog" -q -k key -c "$f" | cmp -s - "plain/$name" && exact=yes
    fi
    echo "${name%-*} $(secs $(( e - s ))) $grade $exact" >>per_file.txt
  done
  printf '%-14s %5s %9s %9s  %s\n' kind exact "median s" "slowest s" grades
  cut -d' ' -f1 per_file.txt | sort -u >kinds.txt
  while read -r kind; do
    read -r med max < <(awk -v k="$kind" '$1 == k { print $2 }' per_file.txt | stats)
    exact=$(awk -v k="$kind" '$1 == k && $4 == "yes"' per_file.txt | wc -l)
    all=$(awk -v k="$kind" '$1 == k' per_file.txt | wc -l)
    grades=$(awk -v k="$kind" '$1 == k { print $3 }' per_file.txt | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')
    printf '%-14s %2s/%-2s %9s %9s  %s\n' "$kind" "$exact" "$all" "$med" "$max" "$grades"
  done <kinds.txt
  read -r med max < <(awk '{ print $2 }' per_file.txt | stats)
  printf '%-14s %2s/%-3s %8s %9s   (goals: median under 0.3 s, none over 2 s)\n' all \
    "$(awk '$4 == "yes"' per_file.txt | wc -l)" "$mixed" "$med" "$max"
  timed "$prog" --recover -q -r enc --output-dir out --format tsv >rescue.tsv
  printf '%-34s %8s s %6s MiB peak, %s written\n' "the folder in one run" "$t_wall" "$t_mib" \
    "$(awk -F '\t' '$7 != ""' rescue.tsv | wc -l)"
  # What is written is what the originals were.
  while IFS=$'\t' read -r file _ _ _ _ _ written; do
    [ -n "$written" ] || continue
    cmp -s "$written" "plain/${file#enc/}" || { echo "FAILED: $written differs from its original" >&2; failed=1; }
  done <rescue.tsv
  cd "$tmp"
  rm -rf "$dir"
  echo
}

if [ "$mixed" -gt 0 ]; then
  rescue_mixed
fi

if [ "$big_mib" -gt 0 ]; then
  echo "== One text of $big_mib MiB, all processors"
  dir=$tmp/big
  "$fixture" big "$dir" "$big_mib" 5 >/dev/null
  timed "$prog" --recover -q --format tsv "$dir/enc/big.txt" >"$tmp/big.tsv"
  printf '%-34s %8s s %6s MiB peak   (goal: under 256 MiB)\n' "--recover" "$t_wall" "$t_mib"
  rm -rf "$dir"
fi

exit "$failed"
