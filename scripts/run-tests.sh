#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build with warnings as errors, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of
# the concurrency tests (suites whose name contains "Concurrency").
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
stage_name="" stage_start=$SECONDS run_start=$SECONDS
stage_done() {  # one line with the time the stage that just ran took
  local s=$((SECONDS - stage_start))
  if [ -n "$stage_name" ]; then printf '== %s took %dm%02ds\n' "$stage_name" $((s / 60)) $((s % 60)); fi
}
stage() {
  stage_done
  stage_name=$1 stage_start=$SECONDS
  echo "== $1"
}
run_suite() {  # build-dir sanitizer "build targets" ctest-args...
  local dir=$1 san=$2 targets=$3; shift 3
  # Line tables are all a failing test's stack needs; full debug information makes every
  # file a quarter slower to compile. The normal build keeps its optimisation.
  local flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
  if [ -n "$san" ]; then
    # Sanitizer builds: light optimisation, and several sources compiled as one (see
    # cmake/UnityBuild.cmake), which together compile much faster. The normal build
    # compiles each source on its own, as the program is built.
    flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DLUMIVANE_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON)
    # Their tests use the movies the normal build's tests made: a fixture is named by
    # the command that makes it, so none is made twice.
    flags+=(-DLUMIVANE_FIXTURE_DIR="$PWD/build/fixtures")
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_WERROR=ON \
        -DLUMIVANE_SANITIZE="$san" "${flags[@]}" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 "$@"
}
stage "normal build"
# The test programs and the lumivane executable they run; the benches run no test here.
run_suite build "" "test_programs lumivane"
stage "end-to-end self-test"
./build/lumivane --self-test
stage "address and undefined-behaviour sanitizers"
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0 ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan address ""
stage "thread sanitizer (concurrency tests)"
# Only the test programs that hold concurrency suites are built here, each from the
# files that declare such tests and its helpers (see cmake/LumivaneTargets.cmake).
TSAN_OPTIONS=halt_on_error=1 run_suite build-tsan thread "test_platform test_video test_pipeline test_state" \
  -R Concurrency --no-tests=ignore
stage_done
total=$((SECONDS - run_start))
printf '== all stages took %dm%02ds\n' $((total / 60)) $((total % 60))
