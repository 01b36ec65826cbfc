#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time: the
# stream blocks, the parameter records, the preset and bank readers, then, through the plug-in
# instance, the host state it restores and the settings files it reads.
# Usage: tests/fuzz/run-fuzz.sh [seconds per target, default 60 | --smoke] [extra libFuzzer options...]
# --smoke is the test command's short run: every target, built in the project's own sanitizer
# build (build/sanitize) with a blind mutation driver in place of libFuzzer, runs for 5 seconds
# from its seeds. Otherwise the script installs clang 14 and libFuzzer when the machine lacks
# them. Findings are written to <build>/findings/, each target's corpus is kept in
# <build>/corpus-<target>/. Targets that know their inputs' form write seeds of their own
# (ZEL_FUZZ_SEEDS), and tests/fuzz/<target>.dict is their dictionary.
# The clang build folder is build/fuzz unless ZEL_FUZZ_BUILD names another. libFuzzer's own
# scheduling (-entropic=1, its default) stays: on the settings target it costs about a sixth of
# the executions of a minute's run, and reaches more features in that minute than without it.
# The settings target's pace, measured on one core from its seeds (libFuzzer's final
# stat::average_exec_per_sec) after a run of this script has built it:
#   cd build/fuzz && mkdir -p m && taskset -c 5 ./fuzz_settings_files m seeds-fuzz_settings_files \
#     -dict=../../tests/fuzz/fuzz_settings_files.dict -max_total_time=60 -max_len=70000 -print_final_stats=1
# On a shared 8-core machine: 91 a second while each stored default preset needed a new
# instance; since the living instance's registry reads it again, 700 to 1,350 as the machine's
# other load varied.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
smoke=
[[ $seconds == --smoke ]] && smoke=1 && seconds=5
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [seconds per target | --smoke] [libFuzzer options...]" >&2
  exit 2
fi
targets=(fuzz_stream_blocks fuzz_param_records fuzz_presets fuzz_host_state fuzz_settings_files)
seeded=(fuzz_host_state fuzz_settings_files)

if [[ $smoke ]]; then
  build="$root/build/sanitize"
  bin="$build/tests"
  bash "$root/scripts/setup-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON -DZEL_BUILD_BENCH=OFF >/dev/null
else
  build="${ZEL_FUZZ_BUILD:-$root/build/fuzz}"
  bin="$build"
  bash "$root/scripts/setup-deps.sh" clang-14 libclang-rt-14-dev
  cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  seeds=()
  if [[ " ${seeded[*]} " == *" $target "* ]]; then
    seeds=("$build/seeds-$target")
    ZEL_FUZZ_SEEDS="${seeds[0]}" "$bin/$target" >/dev/null
  fi
  options=()
  [[ -f $root/tests/fuzz/$target.dict ]] && options=(-dict="$root/tests/fuzz/$target.dict")
  "$bin/$target" "$corpus" "${seeds[@]}" "${options[@]}" -max_total_time="$seconds" -max_len=70000 \
    -rss_limit_mb=2048 -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$@"
done
