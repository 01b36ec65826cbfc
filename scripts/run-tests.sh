#!/usr/bin/env bash
# Checks first that every include of the library points down its order of folders
# (scripts/check-layers.sh) and that no developer line of the log carries a problem's wording
# (scripts/check-log-lines.sh). Then builds the tests three times and checks that every file
# compiles alone, outside the batches the builds compile it in (scripts/check-standalone.sh),
# and runs the tests of each build: an optimised build;
# one with AddressSanitizer and UndefinedBehaviorSanitizer that halts on the first report;
# and one with ThreadSanitizer that runs the tests of the threaded parts (events, notifiers,
# the parameter and visualisation collectors, the editor link, the instance, the worker pool,
# the allocator, the library's start-up and unload, the race tests, painting on render
# workers, image preparation on helper threads, the window event bridge, the editor view with
# its run loop and the X11 back end under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/check-log-lines.sh"
bash "$root/scripts/setup-deps.sh"
jobs=$(nproc)

# build <folder> [cmake options...] [-- targets...]
build() {
  local dir=$1; shift
  local options=() targets=()
  while (($#)) && [[ $1 != -- ]]; do options+=("$1"); shift; done
  (($#)) && shift && targets=(--target "$@")
  cmake -S "$root" -B "$root/build/$dir" "${options[@]}" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs" "${targets[@]}"
}

# The suites of the threaded parts: the ThreadSanitizer build compiles the files that hold them
# (ZEL_TSAN_SUITES) and runs them.
threaded_tests='^(Allocator[A-Za-z]*|EventTest|UpdateNotifier|WorkerThreadPool|ModuleInit|ParamCollector|ParamQueueTest'
threaded_tests+='|ParamRealtimeDeliveryTest|VizCollectorTest|Link[A-Za-z]*|Wrapper[A-Za-z]*|Race[A-Za-z]*|CRenderTest|PrepareTest|RenderLoopTest'
threaded_tests+='|EventBridgeTest|EditorViewTest|EditorHost|HostRunLoopLink|X11[A-Za-z]*)\.'

build release -DCMAKE_BUILD_TYPE=Release
# The sanitizer builds run the optimised build's asset tools rather than build their own.
tools=-DZEL_ASSET_TOOLS="$root/build/release/tools"
build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF "$tools"
build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TSAN=ON -DZEL_BUILD_BENCH=OFF "$tools" \
  -DZEL_TSAN_SUITES="$threaded_tests" -- test_core test_platform \
  test_audio test_audio_wrapper test_audio_vst_editor test_other test_ui_windows test_ui_views

# Every batched source and every header compiles alone, with the flags of the builds above.
JOBS=$jobs bash "$root/scripts/check-standalone.sh" "$root/build/release" "$root/build/sanitize"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# Many tests wait on an X server, a window manager or a timer more than they compute: twice as
# many at a time as there are cores keep the cores busy. The ThreadSanitizer's tests compute.
ctest --test-dir "$root/build/release" --output-on-failure -j $((2 * jobs))
# The sanitizer build registers one test per program (tests/CMakeLists.txt).
ctest --test-dir "$root/build/sanitize" --output-on-failure -j $((2 * jobs))
ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -R "$threaded_tests"

# The fuzz targets, built by the sanitizer build: each run for a few seconds.
bash "$root/tests/fuzz/run-fuzz.sh" --smoke
