#!/usr/bin/env bash
# Checks that every source and header of the checkout compiles alone. The builds compile in
# batches of files (unity builds), where a file may use what a neighbour in its batch includes
# or declares (its file-local names too) and still build; alone it would not. Each source that a
# build compiles is run through the compiler's syntax pass alone, with its own flags from the
# build's compile_commands.json, and so is a file that includes nothing but one header, with the
# flags of a source beside it. Names each file that fails, with the compiler's messages.
#
# Usage: check-standalone.sh [--root <checkout>] <build folder>...   (the builds configured with
# CMAKE_EXPORT_COMPILE_COMMANDS, which need not be built; a source that several builds compile is
# checked with the flags of the first. The checkout is this repository unless --root names
# another.) JOBS sets how many compilers run at a time (by default, one per core).
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$script")
if [[ ${1:-} == --root ]]; then
  root=$(cd "$2" && pwd)
  shift 2
fi
(($#)) || { echo "usage: $0 [--root <checkout>] <build folder>..." >&2; exit 2; }
builds=()
for build in "$@"; do
  builds+=("$(cd "$build" && pwd)")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(IFS=';'; cmake -D "BUILDS=${builds[*]}" -D "ROOT=$root" -D "OUTPUT=$work/commands" \
  -P "$script/StandaloneCommands.cmake")

# A source that no build compiles is not checked: say so rather than pass it over.
if [[ -s $work/commands.missing ]]; then
  sed "s|^$root/|  |" "$work/commands.missing" | sed '1i No build compiles these sources, so they are not checked:' >&2
  exit 1
fi

# One line of the commands: file, folder, command. A failure leaves a log in the work folder:
# the file's name, then the compiler's messages.
check_one() {
  local file folder command log
  IFS=$'\t' read -r file folder command <<< "$1"
  log=$(mktemp "$work/log.XXXXXX")
  echo "${file#"$root"/}" > "$log"
  if (cd "$folder" && eval "$command") >> "$log" 2>&1; then
    rm "$log"
  else
    mv "$log" "$log.failed"
  fi
}
export -f check_one
export work root

xargs -d '\n' -P "${JOBS:-$(nproc)}" -n 1 bash -c 'check_one "$1"' _ < "$work/commands"

shopt -s nullglob
failed=("$work"/*.failed)
if ((${#failed[@]})); then
  for log in "${failed[@]}"; do
    echo "$(head -1 "$log"): does not compile alone:"
    tail -n +2 "$log" | sed 's/^/  /'
  done
  echo "${#failed[@]} of $(wc -l < "$work/commands") files do not compile alone (scripts/check-standalone.sh)"
  exit 1
fi
echo "All $(wc -l < "$work/commands") sources and headers compile alone."
