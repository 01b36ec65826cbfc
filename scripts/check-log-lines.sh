#!/usr/bin/env bash
# Keeps the two kinds of log line apart where they are written, and names the file, the line
# and the text of each that is not. Developer lines (logLine, logFormatted, logObjectLine,
# logFormattedList) reach no file in release builds; a line that tells of something failed,
# refused, left out or short of memory is the user's, and goes through logProblem,
# logProblemFormatted, logObjectProblem, logErrors or showErrorMessage (Sources/Core/Log.h,
# Sources/Core/Error.h).
#
# - A developer line's text is read where it is written: in its call, or in the snprintf that
#   filled the buffer the call is given, earlier in the same function.
# - A function that passes on to a developer line a text made by its caller is a developer call
#   itself: its name starts with "trace" or "dump", and the texts written out in the calls to it
#   are read as developer lines.
# - A developer line must not carry a problem's wording: the words below, which this project's
#   problem lines use, and the negations of the problem lines of the sources themselves ("does
#   not open", "could not be stored", "cannot start"). Texts are read as C++ reads them:
#   adjacent literals are one text, so a word split across two is still one word, and a ";" or
#   ")" in a text ends nothing; a typographic apostrophe reads as a plain one.
# - A problem line says first, in the user's words, what failed: its text, where the call
#   writes it out (as its first argument, or the format of a CProblemLine there), does not
#   start with a name of the code: a back end's or a class's followed by a colon ("X11:",
#   "CObject:"), a function's ("listenObject()") or a name in camel case ("regModuleParam"). (The
#   first argument of failedHostCall names the host's call for a line of detail.)
#
# Usage: check-log-lines.sh [root]   (the folder holding Sources/; by default this repository)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

listing=$(find Sources -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inl' \) | LC_ALL=C sort)
[[ -n $listing ]] || { echo "check-log-lines: no sources below $(pwd)/Sources" >&2; exit 1; }
mapfile -t files <<< "$listing"

# Two passes over the sources: the first learns the problem lines' wordings and the functions
# that pass texts on to developer lines, the second reads the developer lines.
LC_ALL=C awk '
BEGIN {
    developer = "^(logLine|logFormatted|logObjectLine|logFormattedList)$"
    wrapperName = "^(trace|dump)([A-Z0-9_]|$)"
    problem = "^(logProblem|logProblemFormatted|logObjectProblem|logErrors|showErrorMessage|leadErrors|CProblemLine|lead|failedHostCall|logFailedHostCall)$"
    words = "fail|error|unable|can not|could not|not found|refus|reject|denied|out of memory|no memory|ran out|run out|no space left|invalid|missing|malformed|too large|too many|mismatch|lost|dropped|discard|wrong|damaged|corrupt|unusable|unreadable|ignor(e|es|ed|ing) |skip|timed out|gave up|give up|left out|fell back|fall(s|ing)? back|not saved|session only| bad "
    # Trace texts that the interface of the framework fixes word for word, which tests read; a
    # developer line with exactly this text is not read for wording.
    fixedTexts["performRegisterUIParam NOT HANDLED %s"] = 1
    found = 0
}
FNR == 1 { state = "code"; kind = ""; enclosing = ""; delete filled }

# The text in the words a check compares: lower case, negations as "not", single blanks.
function plain(text) {
    text = tolower(text)
    gsub(/\342\200\231/, "'\''", text)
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

function judge(texts,    text, phrase, whole) {
    whole = texts
    sub(/ +$/, "", whole)
    if (whole in fixedTexts)
        return
    text = plain(texts)
    if (match(text, words)) {
        report(substr(text, RSTART, RLENGTH), texts)
        return
    }
    for (phrase in learned)
        if (index(text, phrase)) {
            report(substr(phrase, 2, length(phrase) - 2), texts)
            return
        }
}

# The first word of a problem line'\''s text, when it is a name of the code.
function judgeProblem(text,    word, after) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    if (!match(text, /^[A-Za-z_][A-Za-z0-9_]*(\(\))?/))
        return
    word = substr(text, 1, RLENGTH)
    after = substr(text, RLENGTH + 1, 1)
    if ((after == ":" && substr(word, 2) ~ /[A-Z0-9_]/) || word ~ /^[a-z]+[A-Z]/ || word ~ /\(\)$/) {
        printf "%s:%d: a problem line that starts with a name of the code (\"%s\"; say first in the user'\''s words what failed): %s\n", FILENAME, start, word after, text
        found = 1
    }
}

function report(wording, texts) {
    gsub(/^ +| +$/, "", wording)
    printf "%s:%d: a developer line with a problem'\''s wording (\"%s\"; use logProblem): %s\n", FILENAME, start, wording, texts
    found = 1
}

# A call ends at its closing parenthesis.
function closeCall(    texts) {
    if (kind == "problem" && pass == 1)
        learn(literals)
    else if (kind == "problem" && leadText && callName !~ /[Ff]ailedHostCall$/)
        judgeProblem(literals)
    else if (kind == "filler") {
        if (literals != "")
            filled[firstArg] = literals
    }
    else if (kind == "developer") {
        texts = literals
        if (firstArg in filled)
            texts = filled[firstArg] " " texts
        else if (firstArg != "" && firstArg != "\"") {
            # The text comes from elsewhere: the caller, when it is a parameter.
            if (pass == 1)
                wrappers[enclosing] = 1
            else if (enclosing !~ wrapperName && FILENAME !~ /(^|\/)Core\/Log\.cpp$/) {
                printf "%s:%d: %s passes a text made elsewhere to a developer line: write the text in the call, or name the function trace... so that its callers are read as developer lines\n", FILENAME, start, (enclosing == "" ? "the code" : enclosing)
                found = 1
            }
        }
        if (pass == 2)
            judge(texts)
    }
    kind = ""
}

# A function definition starts at the line'\''s first column, this project'\''s style: its name is
# the one before the first parenthesis.
state == "code" && /^[A-Za-z_~][^;]*[A-Za-z0-9_~]\(/ && !/^(if|for|while|switch|return|namespace|using|typedef|#)/ {
    header = $0
    sub(/\(.*/, "", header)
    sub(/.*[^A-Za-z0-9_~]/, "", header)
    enclosing = header
    delete filled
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
            if (kind != "") literals = literals substr(rest, 1, RLENGTH - 1)
            rest = substr(rest, RLENGTH + 1); state = "code"; adjacent = 1; continue
        }
        # Adjacent literals are one text; anything else between two makes them two.
        if (adjacent) {
            if (match(rest, /^[ \t]*$/)) break
            if (!match(rest, /^[ \t]*"/) && kind != "") literals = literals " "
            adjacent = 0
        }
        if (kind != "" && firstArg == "?") {
            if (match(rest, /^[ \t]*$/)) break
            firstArg = match(rest, /^[ \t]*"/) ? "\"" : (match(rest, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*/) ? substr(rest, RSTART, RLENGTH) : "")
            gsub(/[ \t]/, "", firstArg)
        }
        scanned = rest
        if (!match(rest, /["'\''()]|\/\/|\/\*|[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) break
        token = substr(rest, RSTART, RLENGTH)
        # The token before this one, when nothing but blanks lies between them.
        previous = substr(rest, 1, RSTART - 1) ~ /^[ \t]*$/ ? lastToken : ""
        lastToken = token
        prefix = substr($0, 1, length($0) - length(scanned) + RSTART - 1)
        before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
        rest = substr(rest, RSTART + RLENGTH)
        if (token == "\"") {
            # A problem call'\''s text, as it starts the line the call writes.
            if (kind == "problem" && literals == "" && (firstArg == "\"" || previous ~ /^CProblemLine[ \t]*\($/))
                leadText = 1
            state = "string"
            continue
        }
        if (token == "'\''") { if (match(rest, /^([^'\''\\]|\\.)*'\''/)) rest = substr(rest, RLENGTH + 1); continue }
        if (token == "//") break
        if (token == "/*") { state = "block"; continue }
        if (token == "(") { if (kind != "") ++depth; continue }
        if (token == ")") { if (kind != "" && --depth == 0) closeCall(); continue }
        # A name and its parenthesis.
        if (kind != "") { ++depth; continue }
        name = token; sub(/[ \t]*\($/, "", name)
        if (before ~ /[A-Za-z0-9_]/) continue
        # A type before the name makes it a declaration or a definition, not a call.
        if (prefix ~ /[A-Za-z0-9_>*&][ \t]+$/ && prefix !~ /(^|[^A-Za-z0-9_])(return|else|case|do)[ \t]*$/) continue
        if (name ~ developer || (pass == 2 && name in wrappers && name ~ wrapperName)) kind = "developer"
        else if (name ~ problem) kind = "problem"
        else if (name == "snprintf") kind = "filler"
        else continue
        depth = 1; literals = ""; start = FNR; firstArg = "?"; leadText = 0; callName = name
    }
}
END { exit found }
' pass=1 "${files[@]}" pass=2 "${files[@]}"
