#!/usr/bin/env bash
# Runs scripts/check-log-lines.sh on small trees, each built in a temporary folder: a clean tree,
# which must pass, and the clean tree with one developer line that carries a problem's wording,
# a text passed on from elsewhere by a function not named as a developer call, or a problem line
# that starts with a name of the code, which must fail and name the file and the line where the
# call starts.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-log-lines.sh
source "$(dirname "$0")/tree-check-support.sh"

# Developer lines of progress and timing, problem lines through the user's path, problem words
# in comments, in names and in characters, a negation that no problem line uses, a ";" and a
# ")" inside texts, a line filled by snprintf before its call, developer calls of their own
# (a wrapper named trace..., a dump) that pass their callers' texts on, and their declarations;
# problem lines that start in words, with lines of detail after a colon, a host call's name for
# its detail, and a name of the code that a CProblemLine's format does not start with.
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
    '    char line[64];' '    std::snprintf(line, sizeof line, "Open window on: %.4f s", seconds);' \
    '    logObjectLine(line, fullName);' \
    "    logFormatted(\"%c (%s; ok) \\\"quoted\\\"\", ';', \")\");" \
    '    logFormatted("cache not touched: %d", count);' \
    '    logProblemFormatted("Layout engine: no memory for %s.", what);' \
    '    problems.lead(CProblemLine("Its template: %s", tag));' \
    '    failedHostCall("setState", "The settings could not be read", "the host is told so", kResultFalse);' \
    '    showErrorMessage(CProblemLine(kStoredLater, "X11:"), error);' '}'
  add Sources/UI/Views/Dump.cpp 'void dump()' '{' \
    '    logFormatted("%s* CLIP-AREA: %.1f %.1f",' '                 prefix, x, y);' '}'
  add Sources/UI/Binding/Handler.h 'class CHandler {' '    void traceLine(const char* format, ...) const;' '};'
  add Sources/UI/Binding/Handler.cpp 'void CHandler::traceLine(const char* format, ...) const' '{' \
    '    va_list args;' '    va_start(args, format);' '    logFormattedList(format, args);' '    va_end(args);' '}' \
    'void dumpLine(const char* text)' '{' '    logLine(text, true);' '}' \
    'void CHandler::registerParam()' '{' '    traceLine("registerParam %s", name);' '    dumpLine("<view>");' '}'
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
  "a rejected state|Sources/Core/Application.cpp|1|    logFormatted(\"state of %d bytes rejected\", size);"
  "a bad chunk|Sources/Core/Application.cpp|1|    logLine(\"bad chunk size\", true);"
  "a preset skipped|Sources/Core/Application.cpp|1|    logFormatted(\"Preset %s skipped\", name);"
  "the system's words for a refusal|Sources/Core/Application.cpp|1|    logFormatted(\"open %s: Permission denied\", path);"
  "the system's words for a full disk|Sources/Core/Application.cpp|1|    logFormatted(\"write: No space left on device\");"
  "a wait given up|Sources/Core/Application.cpp|1|    logLine(\"clipboard: gave up waiting\", true);"
  "an unreadable folder|Sources/Core/Application.cpp|1|    logObjectLine(\"settings folder unreadable\", name);"
  "a change not saved|Sources/Core/Application.cpp|1|    logLine(\"ui-scale not saved\", true);"
  "a fallback|Sources/Core/Application.cpp|1|    logLine(\"Fonts fell back to the default\", true);"
  "data discarded|Sources/Core/Application.cpp|1|    logFormatted(\"%d events discarded\", n);"
  "a typographic apostrophe|Sources/Core/Application.cpp|1|    logLine(\"Couldn’t open the bank\", true);"
  "a word split across adjacent literals|Sources/Core/Application.cpp|1|    logLine(\"palette cache dam\""$'\n'"            \"aged\", true);"
  "a wrapper's caller|Sources/UI/Binding/Handler.cpp|1|    void f() { traceLine(\"param %s rejected\", name); }"
  "a dump's caller|Sources/UI/Binding/Handler.cpp|1|    void g() { dumpLine(\"view left out\"); }"
  "a line filled by snprintf|Sources/UI/Views/Dump.cpp|3|    char line[64];"$'\n'"    std::snprintf(line, sizeof line, \"tile %d dropped\", i);"$'\n'"    logLine(line, true);"
  "a wrapper not named as one|Sources/UI/Views/Dump.cpp|3|void logTimed(const char* text)"$'\n'"{"$'\n'"    logLine(text, true);"$'\n'"}"
  "a problem after a back end's name|Sources/Core/Application.cpp|1|    logProblem(\"X11: the keymap could not be read.\");"
  "a problem after a class's name, in a format|Sources/Core/Application.cpp|1|    showErrorMessage(CProblemLine("$'\n'"        \"CPresetManager: bank %s not read\", name), error);"
  "a problem after a function's name|Sources/Core/Application.cpp|1|    logProblemFormatted(\"listenObject() found no '%s'\", proc);"
  "a problem after a name in camel case|Sources/Core/Application.cpp|1|    problems.lead(\"regModuleParam error: the slot is unbound.\");"
)

check_clean_tree
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' name file line lines <<< "$entry" || true
  with_fault "$file" "$lines"
  expect "$name" "$file:$((first + line - 1)): "
done

((failures == 0))
