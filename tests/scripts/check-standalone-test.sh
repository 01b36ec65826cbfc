#!/usr/bin/env bash
# Runs scripts/check-standalone.sh on a small project that compiles its sources in one batch
# (a unity build): as written it must pass, and with one fault added it must fail and name the
# file that does not compile alone, or that drops a result it must not (which GCC, the build's
# compiler, misses when the function is virtual), or the source that no build compiles.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-standalone.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZEL_STANDALONE_CACHE=$work/cache

tree=$work/tree
mkdir -p "$tree/Sources"
cat > "$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Batched CXX)
add_compile_options(-Werror=unused-result)
add_library(batched STATIC Sources/First.cpp Sources/Second.cpp Sources/Third.cpp)
target_include_directories(batched PUBLIC Sources)
set_target_properties(batched PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
EOF
# The batch runs First, Second, Third: the first compiles alone in the build itself. Count.h is
# included first by no source, so it is checked on its own.
write_clean_tree() {
  printf '%s\n' '#include <string>' 'namespace { int outOfMemory() { return 1; } }' \
    'std::string message() { return std::to_string(outOfMemory()); }' > "$tree/Sources/First.cpp"
  printf '%s\n' '#pragma once' '#include <string>' 'std::string message();' > "$tree/Sources/Message.h"
  printf '%s\n' '#include "Message.h"' 'int second() { return int(message().size()); }' > "$tree/Sources/Second.cpp"
  printf '%s\n' 'int third() { return 3; }' > "$tree/Sources/Third.cpp"
  printf '%s\n' '#pragma once' 'int count();' > "$tree/Sources/Count.h"
  rm -f "$tree/Sources/Orphan.cpp"
}
write_clean_tree
cmake -S "$tree" -B "$tree/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

# name | the file the check must name | the file changed | its new lines
cases=(
  "a neighbour's file-local name|Sources/Second.cpp: does not compile alone|Sources/Second.cpp|#include \"Message.h\""$'\n'"int second() { return outOfMemory(); }"
  "a neighbour's include|Sources/Third.cpp: does not compile alone|Sources/Third.cpp|std::string third() { return \"3\"; }"
  "a header that lacks an include, included first|Sources/Second.cpp: does not compile alone|Sources/Message.h|#pragma once"$'\n'"std::string message();"
  "a header that lacks an include, included first by none|Sources/Count.h: does not compile alone|Sources/Count.h|#pragma once"$'\n'"std::string count();"
  "a source that no build compiles|Sources/Orphan.cpp|Sources/Orphan.cpp|int orphan() { return 0; }"
  "a dropped result of a virtual function, in the batch's first file|Sources/First.cpp: does not compile alone|Sources/First.cpp|#include <string>"$'\n'"struct Reader { [[nodiscard]] virtual bool read(int& value) const = 0; };"$'\n'"int readOrZero(const Reader& reader) { int value = 0; reader.read(value); return value; }"$'\n'"std::string message() { return {}; }"
)

failures=0
# expect <name> <text>: with no text the check must pass, with a text it must fail and say it.
expect() {
  local name=$1 text=$2 output status=0
  output=$(JOBS=2 bash "$check" --root "$tree" "$tree/build" 2>&1) || status=$?
  if [[ -z $text && $status -eq 0 ]] || [[ -n $text && $status -eq 1 && $output == *"$text"* ]]; then
    echo "ok: $name"
  else
    printf 'FAILED: %s (status %s, expected "%s"):\n%s\n' "$name" "$status" "${text:-a pass}" "$output"
    failures=$((failures + 1))
  fi
}

expect "clean tree" ""
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name text file lines <<< "$entry" || true
  write_clean_tree
  printf '%s\n' "${lines%$'\n'}" > "$tree/$file"
  expect "$name" "$text"
done

((failures == 0))
