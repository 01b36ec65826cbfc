#!/usr/bin/env bash
# Checks that no developer line of the log carries a problem's wording, and names the file,
# the line and the text of each one that does. Developer lines (logLine, logFormatted,
# logObjectLine, logFormattedList) reach no file in release builds; a line that tells of
# something failed, refused, left out or short of memory is the user's, and goes through
# logProblem, logProblemFormatted, logObjectProblem, logErrors or showErrorMessage
# (Sources/Core/Log.h, Sources/Core/Error.h).
#
# The wording of problems is read from two places: the words below, which this project's
# problem lines use, and the problem lines of the sources themselves, whose negations ("does
# not open", "could not be stored", "cannot start") become wordings too. The texts written out
# in a call are read, to the parenthesis that closes it; strings, characters and comments are
# read as C++ reads them, so a ";" or ")" in a text ends nothing. A text built before the call
# is left to the reader of the change.
#
# Usage: check-log-lines.sh [root]   (the folder holding Sources/; by default this repository)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

listing=$(find Sources -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inl' \) | LC_ALL=C sort)
[[ -n $listing ]] || { echo "check-log-lines: no sources below $(pwd)/Sources" >&2; exit 1; }
mapfile -t files <<< "$listing"

# Two passes over the sources: the first learns the problem lines' wordings, the second reads
# the developer lines.
awk '
BEGIN {
    developer = "^(logLine|logFormatted|logObjectLine|logFormattedList)$"
    problem = "^(logProblem|logProblemFormatted|logObjectProblem|logErrors|showErrorMessage|leadErrors|CProblemLine|lead|failedHostCall|logFailedHostCall)$"
    words = "fail|error|unable|can not|could not|not found|refus|out of memory|no memory|ran out|run out|invalid|missing|malformed|too large|too many|mismatch|lost|dropped|wrong|damaged|corrupt|unusable|ignor(e|es|ed|ing) |timed out|left out|session only"
    found = 0
}
FNR == 1 { state = "code"; kind = "" }

# The text in the words a check compares: lower case, negations as "not", single blanks.
function plain(text) {
    text = tolower(text)
    gsub(/cannot|can'\''t/, "can not", text)
    gsub(/n'\''t /, " not ", text)
    gsub(/[^a-z0-9%]+/, " ", text)
    return " " text " "
}

# Learns the negations of a problem line: "not open", "not be stored".
function learn(text,    rest, phrase, n, w) {
    rest = plain(text)
    while (match(rest, / not [a-z]+( [a-z]+)? /)) {
        n = split(substr(rest, RSTART + 1, RLENGTH - 2), w, " ")
        rest = substr(rest, RSTART + 4)
        phrase = (n == 3 && (w[2] == "be" || w[2] == "been" || w[2] == "all")) ? "not " w[2] " " w[3] : "not " w[2]
        learned[" " phrase " "] = 1
    }
}

function judge(    text, phrase) {
    text = plain(literals)
    if (match(text, words)) {
        report(substr(text, RSTART, RLENGTH))
        return
    }
    for (phrase in learned)
        if (index(text, phrase)) {
            report(substr(phrase, 2, length(phrase) - 2))
            return
        }
}

function report(wording) {
    printf "%s:%d: a developer line with a problem'\''s wording (\"%s\"; use logProblem): %s\n", FILENAME, start, wording, literals
    found = 1
}

# A call ends at its closing parenthesis.
function closeCall() {
    if (kind == "problem" && pass == 1)
        learn(literals)
    else if (kind == "developer" && pass == 2)
        judge()
    kind = ""
}

{
    rest = $0
    while (rest != "") {
        if (state == "block") {
            if (!match(rest, /\*\//)) break
            rest = substr(rest, RSTART + 2); state = "code"; continue
        }
        if (state == "string") {
            if (!match(rest, /^([^"\\]|\\.)*"/)) { if (kind != "") literals = literals rest; break }
            if (kind != "") literals = literals substr(rest, 1, RLENGTH - 1) " "
            rest = substr(rest, RLENGTH + 1); state = "code"; continue
        }
        if (!match(rest, /["'\''()]|\/\/|\/\*|[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) break
        token = substr(rest, RSTART, RLENGTH)
        before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
        rest = substr(rest, RSTART + RLENGTH)
        if (token == "\"") { state = "string"; continue }
        if (token == "'\''") { if (match(rest, /^([^'\''\\]|\\.)*'\''/)) rest = substr(rest, RLENGTH + 1); continue }
        if (token == "//") break
        if (token == "/*") { state = "block"; continue }
        if (token == "(") { if (kind != "") ++depth; continue }
        if (token == ")") { if (kind != "" && --depth == 0) closeCall(); continue }
        # A name and its parenthesis.
        if (kind != "") { ++depth; continue }
        name = token; sub(/[ \t]*\($/, "", name)
        if (before ~ /[A-Za-z0-9_]/) continue
        if (name ~ developer) kind = "developer"
        else if (name ~ problem) kind = "problem"
        else continue
        depth = 1; literals = ""; start = FNR
    }
}
END { exit found }
' pass=1 "${files[@]}" pass=2 "${files[@]}"
