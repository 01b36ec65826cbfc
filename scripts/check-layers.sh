#!/usr/bin/env bash
# Checks that the includes of the library, the FFT engine and the product point down the
# order of folders below, and names the file, the line and the include of each one that
# does not. A folder may include its own files and those of the folders listed before it,
# so no two folders include each other. A folder with sources that the order leaves out
# fails too: a new folder is given its place here.
set -euo pipefail
cd "$(dirname "$0")/.."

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

# Includes are written from Sources/ (or from fft/ for the engine's headers) or, in fft/ and
# product/, from the including file's own folder.
files=$(mktemp)
trap 'rm -f "$files"' EXIT
find fft Sources product \( -name '*.h' -o -name '*.cpp' \) -print | sort > "$files"
# (xargs answers 123 when one of its greps found no include: a file without any is no fault)
{ xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' < "$files" || [[ $? -eq 123 ]]; } |
awk -v order="${order[*]}" -v files="$files" '
function folder(path) { sub(/\/[^\/]*$/, "", path); return path }
function resolve(from, name,    candidate) {
    candidate = folder(from) "/" name
    if (candidate in exists) return candidate
    if (("Sources/" name) in exists) return "Sources/" name
    if (("fft/" name) in exists) return "fft/" name
    return ""
}
BEGIN {
    n = split(order, list, " ")
    for (i = 1; i <= n; i++) rank[list[i]] = i
    while ((getline path < files) > 0) {
        exists[path] = 1
        if (!(folder(path) in rank) && !(folder(path) in reported)) {
            printf "%s: the folder has no place in the layer order (scripts/check-layers.sh)\n", folder(path)
            reported[folder(path)] = 1
            failed = 1
        }
    }
}
{
    file = $0; sub(/:.*/, "", file)
    line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
    name = $0; sub(/^[^"]*"/, "", name); sub(/".*/, "", name)
    target = resolve(file, name)
    if (target == "") next   # generated, or outside these folders
    from = folder(file); to = folder(target)
    if (from == to) next
    crossing[from, to] = 1
    if (!(from in rank) || !(to in rank) || rank[to] < rank[from]) next
    printf "%s:%s: includes \"%s\" of %s, above its own folder %s\n", file, line, name, to, from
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
}'
