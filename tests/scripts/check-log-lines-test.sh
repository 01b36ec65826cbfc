#!/usr/bin/env bash
# Runs scripts/check-log-lines.sh on small trees, each built in a temporary folder: a clean tree,
# which must pass, and the clean tree with one developer line that carries a problem's wording,
# which must fail and name the file and the line where the call starts.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-log-lines.sh
source "$(dirname "$0")/tree-check-support.sh"

# Developer lines of progress and timing, problem lines through the user's path, problem words
# in comments, in names and in characters, a negation that no problem line uses, a ";" and a
# ")" inside texts, and a problem text built before a developer call.
clean_tree() {
  add Sources/Core/Log.h '#pragma once' 'void logLine(const char* text, bool newline);' \
    'void logFormatted(const char* format, ...);'
  add Sources/Core/Application.cpp 'void start()' '{' '    logLine("Initializing application...", true);' \
    '    logFormatted("init time: %.4f s", seconds);' '    // A failed start is logged by the caller: logLine is not for errors.' \
    '    /* logLine("The start failed."); */' \
    '    logProblem("The window could not be opened: memory ran out.");' \
    '    logProblemFormatted("Unable to read %s; it is left out.", name);' \
    '    logObjectProblem("Target not found", fullName);' \
    '    showErrorMessage("The tile is not painted; the window shows the one before.", error);' \
    '    logObjectLine(errorFreeLine, fullName);' '    logLine(line, true);' \
    "    logFormatted(\"%c (%s; ok) \\\"quoted\\\"\", ';', \")\");" \
    '    logFormatted("cache not touched: %d", count);' '}'
  add Sources/UI/Views/Dump.cpp 'void dump()' '{' \
    '    logFormatted("%s* CLIP-AREA: %.1f %.1f",' '                 prefix, x, y);' '}'
}

# name | file | the line of the call, counted from the first line added | lines added
cases=(
  "failure on the call's line|Sources/Core/Application.cpp|1|    logLine(\"The editor cannot open.\", true);"
  "formatted refusal|Sources/Core/Application.cpp|1|    logFormatted(\"Refused to open %s\", address);"
  "text on the line after the call|Sources/UI/Views/Dump.cpp|1|    logFormatted("$'\n'"        \"Layout engine out of memory: %s\", what);"
  "object line in capitals|Sources/UI/Views/Dump.cpp|1|    logObjectLine(\"ERROR: count mismatch\", name);"
  "second literal of the call|Sources/Core/Application.cpp|1|    logFormatted(\"%s %s\", \"window\", \"not found\");"
  "call after a statement on its line|Sources/Core/Application.cpp|1|    ++count; logLine(\"No memory for the tiles\", true);"
  "memory that ran out|Sources/Core/Application.cpp|1|    logFormatted(\"The window %s does not open: memory ran out\", tag);"
  "data ignored as unusable|Sources/Core/Application.cpp|1|    logFormatted(\"Ignoring unusable app data in '%s'.\", name);"
  "a file not written|Sources/Core/Application.cpp|1|    logLine(\"The settings could not be written.\", true);"
  "damaged data|Sources/Core/Application.cpp|1|    logObjectLine(\"Palette cache damaged\", name);"
  "a wait that timed out|Sources/Core/Application.cpp|1|    logFormatted(\"clipboard: timed out after %d ms\", ms);"
  "a semicolon in a text, the wording on the next line|Sources/UI/Views/Dump.cpp|1|    logFormatted(\"%s; %s\","$'\n'"                 \"images\", \"left out\");"
  "a parenthesis in a text|Sources/UI/Views/Dump.cpp|1|    logFormatted(\"(%s)\", \"a)\", \"dropped\");"
  "a negation that a problem line uses|Sources/UI/Views/Dump.cpp|1|    logFormatted(\"tile %d is not painted\", index);"
)

tree=$work/clean
clean_tree
expect "clean tree" ""
clean=$tree

count=0
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name file line lines <<< "$entry" || true
  tree=$work/$((++count))
  cp -R "$clean" "$tree"
  before=$(wc -l < "$tree/$file")
  add "$file" "${lines%$'\n'}"
  expect "$name" "$file:$((before + line)): "
done

((failures == 0))
