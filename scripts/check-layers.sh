#!/usr/bin/env bash
# Checks that the includes of the library, the FFT engine and the product point down the
# order of folders below, and names the file, the line and the include of each one that
# does not. A folder may include its own files and those of the folders listed before it,
# so no two folders include each other. A folder with sources that the order leaves out
# fails too: a new folder is given its place here.
#
# Usage: check-layers.sh [root]   (the folder holding fft/, Sources/ and product/; by default
# this repository)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Lowest first.
order=(
  fft                           # the real FFT engine
  Sources/Core                  # runtime, object model, streams, files, run loop
  Sources/Platform              # the platform interface and its headless back end
  Sources/Platform/X11          # the X11 back end
  Sources/Audio                 # parameters, presets, the processing graph, visualisation data
  Sources/Audio/Converters      # the parameter converters and the parameter creator table
  Sources/Audio/Processes       # the processing modules and the graph's creator table
  Sources/Other                 # the editor link's two ends; colours, brushes, images, fonts
  Sources/Audio/Wrapper         # the plug-in instance: parameters, audio, state, the link's processor end
  Sources/UI/Resources          # font and image-set objects
  Sources/UI/Raster             # bitmaps and what draws into them
  Sources/UI/Windows            # native windows and what all windows of an editor share
  Sources/UI/Binding            # parameters and lists as the editor sees them
  Sources/UI/Palette            # colour scheme, dynamic colours, style
  Sources/UI/Views              # views, layout, and the window renderer that draws and feeds them
  Sources/UI/Text               # text layout, captions, text views
  Sources/UI/Meters             # the visualisation exchange and level meters
  Sources/UI/Presets            # preset lists, plug-in control, file dialogs
  Sources/UI/Controls/Pictures  # frames, captions, pictures, gradients, the spotlight, the colour picker
  Sources/UI/Controls/Knobs     # the parameter controllers, knobs, sliders and scroller bars
  Sources/UI/Controls/ReadOuts  # value read-outs and the level meter
  Sources/UI/Controls/Buttons   # buttons and selectors
  Sources/UI/Controls/Windows   # draggable windows: error messages, the preset manager; preset selector, history
  Sources/UI/Controls           # the controls' creator table
  Sources/Audio/VST             # the VST3 binding: the plug-in and its editor as a host sees them
  product                       # the product's classes and module entry
)

# Any file of these folders may be the target of an include; those with a C or C++ extension
# are read. (The listing first, so that a missing folder stops the check.)
listing=$(find fft Sources product -type f | LC_ALL=C sort)
mapfile -t files <<< "$listing"

awk -v order="${order[*]}" '
function folder(path) { sub(/\/[^\/]*$/, "", path); return path }
function is_source(path) { return tolower(path) ~ /\.(h|hh|hpp|hxx|inl|inc|ipp|tpp|c|cc|cpp|cxx)$/ }

# The path with "." and ".." taken out; "" when it climbs above the root.
function normalize(path,    parts, kept, n, i, depth, result) {
    n = split(path, parts, "/")
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] != "..") kept[++depth] = parts[i]
        else if (depth > 0) depth--
        else return ""
    }
    result = kept[1]
    for (i = 2; i <= depth; i++) result = result "/" kept[i]
    return result
}

# The file an include names, looked for as the compiler does: beside the including file (angle
# includes too, to be safe), then in the include folders of the three libraries.
function resolve(from, name,    i, candidate) {
    candidate = normalize(folder(from) "/" name)
    for (i = 1; !(candidate in exists) && i <= 3; i++) candidate = normalize(include_folders[i] "/" name)
    return (candidate in exists) ? candidate : ""
}

# A folder that holds sources, or a file that sources include, needs its place in the order.
function require_place(dir) {
    if ((dir in rank) || (dir in reported)) return
    printf "%s: the folder has no place in the layer order (scripts/check-layers.sh)\n", dir
    reported[dir] = 1
    failed = 1
}

BEGIN {
    n = split(order, list, " ")
    for (i = 1; i <= n; i++) rank[list[i]] = i
    split("Sources fft product", include_folders, " ")
    for (i = 1; i < ARGC; i++) {
        exists[ARGV[i]] = 1
        if (is_source(ARGV[i])) require_place(folder(ARGV[i]))
    }
}

# The line as the compiler reads it: comments as a space, strings and characters as written.
# A block comment may go on over the next lines (in_comment carries it).
function code(line,    out, quote, literal, end) {
    out = ""
    while (line != "") {
        if (in_comment) {
            if (!(end = index(line, "*/"))) return out
            out = out " "; line = substr(line, end + 2); in_comment = 0
            continue
        }
        if (!match(line, /["\047\/]/)) return out line
        out = out substr(line, 1, RSTART - 1); line = substr(line, RSTART)
        quote = substr(line, 1, 1)
        if (line ~ /^\/\//) return out
        if (line ~ /^\/\*/) { in_comment = 1; line = substr(line, 3); continue }
        # A slash that opens no comment, or a quote that separates the digits of a number.
        if (quote == "/" || (quote == "\047" && out ~ /[0-9A-Za-z_]$/)) { out = out quote; line = substr(line, 2); continue }
        literal = "^" quote "([^" quote "\\\\]|\\\\.)*" quote
        if (!match(line, literal)) return out line
        out = out substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 1)
    }
    return out
}

FNR == 1 { continued = 0; in_comment = 0; skipped = 0 }
!is_source(FILENAME) { nextfile }

# Lines are read as the preprocessor reads them: joined where a backslash ends one, comments
# as spaces. A directive is reported at its first line.
{
    sub(/\r$/, "")
    if (!continued) { text = ""; start = FNR }
    text = text $0
    if ((continued = sub(/\\$/, "", text))) next
    text = code(text)
    directive = match(text, /^[ \t]*(#|%:)[ \t]*[a-z]+/) ? substr(text, RSTART, RLENGTH) : ""
    sub(/^[ \t]*(#|%:)[ \t]*/, "", directive)
}

# What "#if 0" leaves out, up to its own #else, #elif or #endif, is never compiled. skipped
# counts the conditionals open from it on.
skipped {
    if (directive ~ /^if/) skipped++
    else if (directive == "endif" || (skipped == 1 && (directive == "else" || directive == "elif"))) skipped--
    next
}
directive == "if" && text ~ /^[ \t]*(#|%:)[ \t]*if[ \t]+0[ \t]*$/ { skipped = 1; next }

# An include, or the definition of a macro that names one (#include MACRO): the macro is
# checked where it is defined.
match(text, /^[ \t]*(#|%:)[ \t]*(include|include_next|import|define[ \t]+[A-Za-z_0-9]+)[ \t]*[<"]/) {
    written = substr(text, RLENGTH)
    closing = substr(written, 1, 1) == "<" ? ">" : "\""
    end = index(substr(written, 2), closing)
    if (end == 0) next
    written = substr(written, 1, end + 1)
    name = substr(written, 2, end - 1)

    target = resolve(FILENAME, name)
    if (target == "") next   # a system header, generated, or outside these folders
    from = folder(FILENAME); to = folder(target)
    require_place(to)
    if (from == to || !(from in rank) || !(to in rank)) next
    crossing[from, to] = 1
    if (rank[to] < rank[from]) next
    printf "%s:%s: includes %s of %s, above its own folder %s\n", FILENAME, start, written, to, from
    up[from, to] = 1
    failed = 1
}

END {
    for (pair in up) {
        split(pair, ends, SUBSEP)
        if ((ends[2], ends[1]) in crossing)
            printf "%s and %s include each other\n", ends[1], ends[2]
    }
    exit failed
}' "${files[@]}"
