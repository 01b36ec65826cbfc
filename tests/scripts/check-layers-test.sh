#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small trees, each built in a temporary folder: a clean tree,
# which must pass, and the clean tree with one fault added, which must fail and name where the
# fault is: the file and line of an include, or the folder that has no place in the order.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh
source "$(dirname "$0")/tree-check-support.sh"

# Every way of including that points down or stays in its folder, system headers, a folder
# without sources, and upward includes that are never compiled: in comments and under "#if 0".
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
  add Sources/Core/Text.cpp '/* Once the knob was drawn here:' '#include "UI/Controls/Knobs/CKnob.h"' '*/' \
    '#if 0' '#ifdef KNOB' '#include "UI/Controls/Knobs/CKnob.h"' '#endif' '#include "UI/Controls/Knobs/CKnob.inl"' '#endif' \
    '// #include "UI/Controls/Knobs/CKnob.h" /*' 'int thousand = 1'"'"'000; // #include <UI/Controls/Knobs/CKnob.h>'
}

# name | where the fault is reported: its file's "line" (the first line added, or "line+N", N
# lines below it) or "folder" | file | lines added to it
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
  "after a comment that ends on a later line|line+2|Sources/Core/Log.cpp|/* a comment"$'\n'" that ends here */"$'\n'"#include \"$knob\""
  "after a string that holds a comment's opening|line+1|Sources/Core/Log.cpp|const char* opening = \"/*\";"$'\n'"#include \"$knob\""
  "in the #else of #if 0|line+2|Sources/Core/Log.cpp|#if 0"$'\n'"#else"$'\n'"#include \"$knob\""$'\n'"#endif"
  "after the #endif of #if 0|line+4|Sources/Core/Log.cpp|#if 0"$'\n'"#if 1"$'\n'"#endif"$'\n'"#endif"$'\n'"#include \"$knob\""
)

check_clean_tree
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name where file lines <<< "$entry" || true
  with_fault "$file" "$lines"
  if [[ $where == line* ]]; then
    expect "$name" "$file:$((first ${where#line})): "
  else
    expect "$name" "${file%/*}: the folder has no place"
  fi
done

((failures == 0))
