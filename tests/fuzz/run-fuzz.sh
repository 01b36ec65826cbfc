#!/usr/bin/env bash
# Builds the stream-block fuzz target with clang and libFuzzer and runs it for a bounded
# time. Usage: tests/fuzz/run-fuzz.sh [seconds, default 60] [extra libFuzzer options...]
# Findings are written to build/fuzz/findings/; the corpus is kept in build/fuzz/corpus/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
build="$root/build/fuzz"

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target fuzz_stream_blocks -j "$(nproc)"

mkdir -p "$build/corpus" "$build/findings"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$build/fuzz_stream_blocks" "$build/corpus" -max_total_time="$seconds" -max_len=70000 \
  -rss_limit_mb=2048 -artifact_prefix="$build/findings/" -print_final_stats=1 "$@"
