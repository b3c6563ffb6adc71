#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for SECONDS (default 30) on its committed seed corpus, several targets at a time. New
# inputs found go to a scratch folder, not into the repository. Prints per target the executions,
# their rate and the peak memory. Exits non-zero when a target crashed, hung or broke a property;
# the input that did it is kept in $FUZZ_BUILD/fuzz-findings/ and shown in hexadecimal.
#
#   FUZZ_BUILD    build folder (default build-fuzz)
#   FUZZ_TARGETS  targets to run, blank-separated (default: all of tests/fuzz/CMakeLists.txt)
#   FUZZ_JOBS     targets running at the same time (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${FUZZ_BUILD:-build-fuzz}
cpus=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_JOBS:-$cpus}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNWELL_FUZZ=ON -DTARNWELL_SANITIZE=ON -DTARNWELL_TESTS=OFF >/dev/null
targets=${FUZZ_TARGETS:-$(sed -n 's/^tarnwell_fuzzer(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)}
read -r -d '' -a target_list <<<"$targets" || true  # one word a target: blanks or lines between
cmake --build "$build" -j "$cpus" --target "${target_list[@]}" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=$build/fuzz-findings
rm -rf "$findings"
mkdir -p "$findings"

# One target; its exit status goes to a file, so that a failure does not stop the others.
run_target() {
  local target=$1 status=0
  mkdir -p "$scratch/$target"
  # A single input taking 20 s is a hang, reported like a crash.
  "$build/$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$scratch/$target" "tests/fuzz/corpus/${target#fuzz_}" \
    >"$scratch/$target.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$target.status"
}

running=0
for target in $targets; do
  echo "fuzz: $target for ${seconds}s"
  run_target "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

final_stat() {
  sed -n "s/^stat::$1: *//p" "$scratch/$2.log"
}

failed=0
for target in $targets; do
  status=$(cat "$scratch/$target.status")
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$scratch/$target.log" >&2
    for input in "$findings/$target"-*; do
      [ -e "$input" ] || continue
      echo "fuzz: $target input $input:" >&2
      od -An -tx1 -v "$input" | head -n 16 >&2
    done
    echo "fuzz: $target FAILED (exit status $status)" >&2
    failed=1
    continue
  fi
  echo "fuzz: $target executions $(final_stat number_of_executed_units "$target")" \
    "($(final_stat average_exec_per_sec "$target")/s), peak RSS $(final_stat peak_rss_mb "$target") MB"
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "fuzz: all targets clean"
