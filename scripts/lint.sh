#!/usr/bin/env bash
# The lint gate: it passes only when clang-format, shellcheck and clang-tidy report nothing.
#   scripts/lint.sh [BUILD]
# BUILD is a configured build folder whose compile_commands.json clang-tidy reads (default:
# build; `make build` makes one). JOBS sets how many clang-tidy processes run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
failed=()

echo "== clang-format"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || failed+=(clang-format)

echo "== shellcheck"
# Every tracked shell script: by its name, or by its first line where it has no .sh.
scripts=()
while IFS= read -r -d '' file; do
  case "$file" in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b' && scripts+=("$file") ;;
  esac
done < <(git ls-files -z)
shellcheck -x "${scripts[@]}" || failed+=(shellcheck)

echo "== clang-tidy"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing; run make build first" >&2
  failed+=(clang-tidy)
elif ! run-clang-tidy -p "$build" -j "$jobs" -quiet >"$build/clang-tidy.log" 2>&1; then
  grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u >&2 || cat "$build/clang-tidy.log" >&2
  failed+=(clang-tidy)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: ${failed[*]} found something" >&2
  exit 1
fi
echo "lint: clean"
