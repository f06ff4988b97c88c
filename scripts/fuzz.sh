#!/usr/bin/env bash
# Builds every parser's libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of its own, and runs each for the given number
# of seconds (default 60) from its committed seed corpus. New inputs go to the build folder,
# never into the repository; a failing input is kept there and its path printed.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
build="${HUB_FUZZ_BUILD_DIR:-$root/build/fuzz}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUB_FUZZ=ON \
  -DHUB_SANITIZE=ON -DHUB_BUILD_TESTS=OFF >/dev/null
targets=()
for seeds in "$root"/tests/fuzz/corpus/*/; do
  targets+=("$(basename "$seeds")")
done
cmake --build "$build" -j"${HUB_FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz_$name.log"
  # The working corpus comes first: libFuzzer adds what it finds there and only reads the seeds.
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$name: clean, ${runs:-?} runs in ${seconds} s"
  else
    echo "fuzz_$name: FAILED (log: $log, input kept in $artifacts)"
    grep -m3 -E "ERROR|property broken|runtime error" "$log" || true
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "failing fuzz targets: ${failed[*]}"; exit 1; }
