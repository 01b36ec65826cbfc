#!/usr/bin/env bash
# Builds and runs the tests twice: an optimised build, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer that halts on the first report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
jobs=$(nproc)

build() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/build/$dir" "$@" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs"
}

build release -DCMAKE_BUILD_TYPE=Release
build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"
ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs"
