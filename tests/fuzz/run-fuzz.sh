#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time: the
# stream blocks, then the preset and bank readers.
# Usage: tests/fuzz/run-fuzz.sh [seconds per target, default 60] [extra libFuzzer options...]
# Findings are written to build/fuzz/findings/; the corpora are kept in build/fuzz/corpus/
# (stream blocks) and build/fuzz/corpus-presets/. ZEL_FUZZ_BUILD names another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
build="${ZEL_FUZZ_BUILD:-$root/build/fuzz}"

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target fuzz_stream_blocks fuzz_presets -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/findings"
for run in fuzz_stream_blocks:corpus fuzz_presets:corpus-presets; do
  target=${run%%:*}
  corpus="$build/${run#*:}"
  mkdir -p "$corpus"
  "$build/$target" "$corpus" -max_total_time="$seconds" -max_len=70000 \
    -rss_limit_mb=2048 -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$@"
done
