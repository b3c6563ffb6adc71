#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for SECONDS (default 30) on its committed seed corpus. New inputs found go to a
# scratch folder, not into the repository. Exits non-zero on the first crash or report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${FUZZ_BUILD:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNWELL_FUZZ=ON -DTARNWELL_SANITIZE=ON -DTARNWELL_TESTS=OFF >/dev/null
targets=$(sed -n 's/^tarnwell_fuzzer(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
cmake --build "$build" -j "$jobs" --target $targets >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in $targets; do
  corpus=tests/fuzz/corpus/${target#fuzz_}
  mkdir -p "$scratch/$target"
  echo "fuzz: $target for ${seconds}s"
  "$build/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/$target-" "$scratch/$target" "$corpus" 2>"$scratch/$target.log" || {
    tail -n 40 "$scratch/$target.log" >&2
    echo "fuzz: $target FAILED" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$scratch/$target.log" |
    sed "s/^/fuzz: $target /"
done
echo "fuzz: all targets clean"
