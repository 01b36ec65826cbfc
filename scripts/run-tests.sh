#!/usr/bin/env bash
# Checks first that every include of the library points down its order of folders
# (scripts/check-layers.sh). Then builds the tests three times and runs the tests of each build,
# and checks that every file compiles alone, outside the batches the builds compile it in
# (scripts/check-standalone.sh, under clang, which also fails a dropped result of a virtual
# [[nodiscard]] function). The builds: an optimised one;
# one with AddressSanitizer and UndefinedBehaviorSanitizer that halts on the first report;
# and one with ThreadSanitizer that runs the tests of the threaded parts (events, notifiers,
# the parameter and visualisation collectors, the editor link, the instance, the worker pool,
# the allocator, the library's start-up and unload, the race tests, painting on render
# workers, image preparation on helper threads, the window event bridge, the editor view with
# its run loop and the X11 back end under Xvfb).
#
# Many tests wait (on an X server, a window manager or a timer) more than they compute, so the
# optimised build's tests and the standalone check run beside the later builds. The builds and
# the check take a lower priority, so that they use the time the tests leave rather than slow
# them down.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/setup-deps.sh"
jobs=$(nproc)

# build <folder> [cmake options...] [-- targets...]
build() {
  local dir=$1; shift
  local options=() targets=()
  while (($#)) && [[ $1 != -- ]]; do options+=("$1"); shift; done
  (($#)) && shift && targets=(--target "$@")
  cmake -S "$root" -B "$root/build/$dir" "${options[@]}" >/dev/null
  nice -n 10 cmake --build "$root/build/$dir" -j "$jobs" "${targets[@]}"
}

# beside <command...>: runs the command in the background. When the run ends, however it ends,
# each such command's output is shown after the rest, and a command that failed fails the run.
besides=() logs=()
beside() {
  local log
  log=$(mktemp)
  "$@" > "$log" 2>&1 &
  besides+=("$!")
  logs+=("$log")
}
finish() {
  local status=$? i
  for i in "${!besides[@]}"; do
    wait "${besides[i]}" || status=1
    cat "${logs[i]}"
    rm -f "${logs[i]}"
  done
  exit "$status"
}
trap finish EXIT

# The suites of the threaded parts: the ThreadSanitizer build compiles the files that hold them
# (ZEL_TSAN_SUITES) and runs them.
threaded_tests='^(Allocator[A-Za-z]*|EventTest|UpdateNotifier|WorkerThreadPool|ModuleInit|ParamCollector|ParamQueueTest'
threaded_tests+='|ParamRealtimeDeliveryTest|VizCollectorTest|Link[A-Za-z]*|Wrapper[A-Za-z]*|Race[A-Za-z]*|CRenderTest|PrepareTest|RenderLoopTest'
threaded_tests+='|EventBridgeTest|EditorViewTest|EditorHost|HostRunLoopLink|X11[A-Za-z]*)\.'

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

build release
# Twice as many tests at a time as there are cores keep the cores busy.
beside ctest --test-dir "$root/build/release" --output-on-failure -j $((2 * jobs))
# The sanitizer builds run the optimised build's asset tools rather than build their own.
tools=-DZEL_ASSET_TOOLS="$root/build/release/tools"
build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF "$tools"
# Every source and every header compiles alone, with the flags of the builds above.
beside env JOBS="$jobs" nice -n 10 bash "$root/scripts/check-standalone.sh" "$root/build/release" \
  "$root/build/sanitize"
build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TSAN=ON -DZEL_BUILD_BENCH=OFF "$tools" \
  -DZEL_TSAN_SUITES="$threaded_tests" -- test_core test_platform \
  test_audio test_audio_wrapper test_audio_vst_editor test_other test_ui_windows test_ui_views

# The sanitizer build registers one test per program (tests/CMakeLists.txt).
ctest --test-dir "$root/build/sanitize" --output-on-failure -j $((2 * jobs))
# The ThreadSanitizer's tests compute.
ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -R "$threaded_tests"

# The fuzz targets, built by the sanitizer build: each run for a few seconds.
bash "$root/tests/fuzz/run-fuzz.sh" --smoke
