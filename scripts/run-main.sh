#!/usr/bin/env bash
# Builds everything, then renders a demo sweep at +6 dBFS through the plug-in bundle with a
# few settings, the way a host would: plinkar-render loads Plinkar.vst3 through its VST3
# entry points only. Last it draws the editor, without a display, to PNG files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

bundle="$build/product/Plinkar.vst3"
out="$build/demo"
mkdir -p "$out"
# The plug-in's settings folders live with the demo, not in the user's configuration.
export XDG_CONFIG_HOME="$out/config"

"$build/tools/plinkar-sweep" "$out/sweep.wav" --level 6 --seconds 3

echo
echo "== The bundle as a host sees it"
"$build/tools/plinkar-render" "$bundle"

render() {
  local name=$1; shift
  echo
  echo "== $name -> $out/$name.wav"
  "$build/tools/plinkar-render" "$bundle" -i "$out/sweep.wav" -o "$out/$name.wav" --compensate "$@" |
    grep -E '^(Latency|Tail|Rendered|Peak)'
}
render hard-clip
render soft-clip --set-text Hardnes=0
render program-8db-soft --set Program=1
render residue --set-text Residue=On
render bypass --set Bypass=1

echo
echo "== The editor, drawn without a display"
"$build/tools/plinkar-editor-picture" "$out/editor.png"
"$build/tools/plinkar-editor-picture" "$out/editor-150.png" --scale 1.5
