#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small trees, each built in a temporary folder: a clean tree,
# which must pass, and the clean tree with one fault added, which must fail and name where the
# fault is: the file and line of an include, or the folder that has no place in the order.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# add <file> <line>...: appends the lines to a file of the tree being built.
add() {
  local file=$tree/$1; shift
  mkdir -p "${file%/*}"
  printf '%s\n' "$@" >> "$file"
}

# Every way of including that points down or stays in its folder, system headers, and a folder
# without sources.
clean_tree() {
  add fft/RealFft.h '#pragma once' '#include <vector>'
  add Sources/Core/Log.h '#pragma once' '#include <xcb/xcb.h>' '#include "RealFft.h"'
  add Sources/Core/Log.cpp '#include "Core/Log.h"' '#include <Core/Log.h>' '#  include "./Log.h"' \
    '#define LOG_BODY "Core/LogBody.inl"' '#include LOG_BODY'
  add Sources/Core/LogBody.inl '// the body, included once per build'
  add Sources/UI/Controls/Knobs/CKnob.h '#pragma once' '#include "../../../Core/Log.h"' '#include "CKnob.inl"'
  add Sources/UI/Controls/Knobs/CKnob.inl '#include <UI/Controls/Knobs/CKnob.h>'
  add product/ProductClasses.h '#pragma once' '#include "UI/Controls/Knobs/CKnob.h"'
  add product/PlinkarModule.cpp '#include "ProductClasses.h"' '#include "../Sources/Core/Log.h"'
  add product/Imagesets/knob.isd 'knob 64 64'
}

# name | where the fault is reported: its file's "line" or "folder" | file | lines added to it
knob='UI/Controls/Knobs/CKnob.h'
cases=(
  "angle include upward|line|Sources/Core/Log.cpp|#include <$knob>"
  "relative include upward|line|Sources/Core/Log.cpp|#include \"../$knob\""
  "quoted include upward|line|Sources/Core/Log.cpp|#include \"$knob\""
  "spaces around the directive|line|Sources/Core/Log.cpp|  #  include  \"$knob\""
  "'..' inside the path|line|Sources/Core/Log.cpp|#include \"Core/../$knob\""
  "'./' before the path|line|Sources/Core/Log.h|#include \"./../$knob\""
  "comment inside the directive|line|Sources/Core/Log.cpp|#include /* the knob */ \"$knob\""
  "directive continued on the next line|line|Sources/Core/Log.cpp|#include \\"$'\n'"\"$knob\""
  "digraph for '#'|line|Sources/Core/Log.cpp|%:include \"$knob\""
  "#import|line|Sources/Core/Log.cpp|#import \"$knob\""
  "include through a macro|line|Sources/Core/Log.cpp|#define KNOB \"$knob\""$'\n''#include KNOB'
  "upward include of an .inl|line|Sources/Core/Log.cpp|#include \"UI/Controls/Knobs/CKnob.inl\""
  "upward include from an .ipp|line|Sources/Core/LogFormat.ipp|#include \"$knob\""
  "upward include from an .hh|line|Sources/Core/LogFormat.hh|#include <$knob>"
  "engine includes the library from a .cc|line|fft/RealFft.cc|#include \"../Sources/Core/Log.h\""
  "library includes the product|line|Sources/Core/Log.cpp|#include \"../../product/ProductClasses.h\""
  "folder with only .hpp|folder|Sources/UI/Extras/Widget.hpp|#pragma once"
  "folder with only .inl|folder|Sources/UI/Extras/Widget.inl|// a body"
  "folder with only .cxx|folder|Sources/UI/Extras/Widget.cxx|// a source"
  "unknown folder with .cpp|folder|Sources/UI/Extras/Widget.cpp|// a source"
)

# expect <name> <text>: runs the check on the tree; with no text it must pass silently, with a
# text it must fail and say it.
expect() {
  local name=$1 text=$2 output status=0
  output=$(bash "$check" "$tree" 2>&1) || status=$?
  if [[ -z $text && $status -eq 0 && -z $output ]] || [[ -n $text && $status -eq 1 && $output == *"$text"* ]]; then
    echo "ok: $name"
  else
    printf 'FAILED: %s (status %s, expected "%s"):\n%s\n' "$name" "$status" "${text:-no output}" "$output"
    failures=$((failures + 1))
  fi
}

failures=0
tree=$work/clean
clean_tree
expect "clean tree" ""
clean=$tree

count=0
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name where file lines <<< "$entry" || true
  tree=$work/$((++count))
  cp -R "$clean" "$tree"
  before=0
  [[ ! -f $tree/$file ]] || before=$(wc -l < "$tree/$file")
  add "$file" "${lines%$'\n'}"
  if [[ $where == line ]]; then
    expect "$name" "$file:$((before + 1)): "
  else
    expect "$name" "${file%/*}: the folder has no place"
  fi
done

((failures == 0))
