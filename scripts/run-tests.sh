#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build with warnings as errors, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of
# the concurrency tests (suites whose name contains "Concurrency").
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Tesseract parallelises with OpenMP inside each recognition; the tests already run many
# processes at once, so one thread each avoids oversubscribing the machine.
export OMP_THREAD_LIMIT=1
run_suite() {  # build-dir sanitizer ctest-args...
  local dir=$1 san=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_WERROR=ON \
        -DLUMIVANE_SANITIZE="$san" -DLUMIVANE_BUILD_BENCH=$([ -z "$san" ] && echo ON || echo OFF) >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 "$@"
}
echo "== normal build"
run_suite build ""
echo "== address and undefined-behaviour sanitizers"
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan address
echo "== thread sanitizer (concurrency tests)"
TSAN_OPTIONS=halt_on_error=1 run_suite build-tsan thread -R Concurrency --no-tests=ignore
