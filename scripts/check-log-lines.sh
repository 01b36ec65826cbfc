#!/usr/bin/env bash
# Checks that no developer line of the log carries a problem's wording, and names the file,
# the line and the text of each one that does. Developer lines (logLine, logFormatted,
# logObjectLine, logFormattedList) reach no file in release builds; a line that tells of
# something failed, refused, left out or short of memory is the user's, and goes through
# logProblem, logProblemFormatted, logObjectProblem or logErrors (Sources/Core/Log.h). The
# texts written out in the call are read, up to the end of its statement; a text built before
# the call is left to the reader of the change.
#
# Usage: check-log-lines.sh [root]   (the folder holding Sources/; by default this repository)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

listing=$(find Sources -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inl' \) | LC_ALL=C sort)
[[ -n $listing ]] || { echo "check-log-lines: no sources below $(pwd)/Sources" >&2; exit 1; }
mapfile -t files <<< "$listing"

awk '
BEGIN {
    developer = "(^|[^A-Za-z0-9_])(logLine|logFormatted|logObjectLine|logFormattedList)[ \t]*\\("
    problem = "fail|error|unable|cannot|can.t|not found|refused|out of memory|no memory|invalid|missing|malformed|too large|too many|mismatch|lost|dropped|wrong"
    found = 0
}
FNR == 1 { call = ""; start = 0 }
# A call is read from its name to the semicolon that ends its statement.
{
    text = $0
    sub(/^[ \t]*\/\/.*/, "", text)
    if (call == "" && match(text, developer)) {
        call = substr(text, RSTART)
        start = FNR
    } else if (call != "") {
        call = call " " text
    }
    if (call != "" && index(call, ";")) {
        literals = ""
        rest = call
        while (match(rest, /"([^"\\]|\\.)*"/)) {
            literals = literals substr(rest, RSTART, RLENGTH)
            rest = substr(rest, RSTART + RLENGTH)
        }
        if (match(tolower(literals), problem)) {
            printf "%s:%d: a developer line with a problem'\''s wording (use logProblem): %s\n", FILENAME, start, literals
            found = 1
        }
        call = ""
    }
}
END { exit found }
' "${files[@]}"
