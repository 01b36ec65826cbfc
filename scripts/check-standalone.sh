#!/usr/bin/env bash
# Checks that every source and header of the checkout compiles alone. The builds compile in
# batches of files (unity builds), where a file may use what a neighbour in its batch includes
# or declares (its file-local names too) and still build; alone it would not. Each source is run
# through clang's syntax pass alone, with its own flags from the build's compile_commands.json,
# and so is a file that includes nothing but one header, with the flags of a source that
# includes it. Names each file that fails, with the compiler's messages.
#
# Clang rather than the builds' GCC: it parses faster, and it warns where GCC does not, on a
# dropped result of a virtual [[nodiscard]] function (an error to handle, above all), which the
# builds' -Werror=unused-result makes a failure. So the sources that a build compiles alone, or
# first in a batch, are checked too.
#
# A pass that succeeded is remembered with the contents of every file it read (the compiler's
# dependency list), and is not run again while the command and those contents stay the same:
# the check of a checkout where little changed takes seconds. Paths inside the checkout are
# remembered relative to it, so that clones and worktrees share what they have checked.
#
# Usage: check-standalone.sh [--root <checkout>] <build folder>...   (the builds configured with
# CMAKE_EXPORT_COMPILE_COMMANDS, and built, since sources may include generated headers; a source
# that several builds compile is checked with the flags of the first. The checkout is this
# repository unless --root names another.) JOBS sets how many compilers run at a time (by
# default, one per core); ZEL_STANDALONE_CACHE names the folder that remembers the passes
# (by default zel-standalone in the user's cache folder); ZEL_CHECK_CXX the compiler (by default
# clang++-16, which scripts/setup-deps.sh installs: clang 14 lacks C++20's lambda captures of
# structured bindings).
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
cache=${ZEL_STANDALONE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zel-standalone}
mkdir -p "$cache"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(IFS=';'; cmake -D "BUILDS=${builds[*]}" -D "ROOT=$root" -D "OUTPUT=$work/commands" \
  -P "$script/StandaloneCommands.cmake")

# A source that no build compiles is not checked: say so rather than pass it over.
if [[ -s $work/commands.missing ]]; then
  sed "s|^$root/|  |" "$work/commands.missing" | sed '1i No build compiles these sources, so they are not checked:' >&2
  exit 1
fi

compiler=${ZEL_CHECK_CXX:-clang++-16}
command -v "$compiler" > /dev/null || { echo "$compiler not found: scripts/setup-deps.sh installs it" >&2; exit 1; }

# Each command's key: the command and the compiler it runs, whose own headers the pass reads too.
version=$("$compiler" --version | head -1)
while IFS= read -r line; do
  printf '%s\t%s\n' "$(printf '%s\n%s' "$version" "${line//"$root"/@root}" | sha1sum | cut -c1-40)" "$line"
done < "$work/commands" > "$work/keyed"

# A remembered pass stands while every file it read is as it was.
cut -f1 "$work/keyed" | while read -r key; do
  if [[ -f $cache/$key ]]; then echo "$cache/$key"; fi
done > "$work/remembered"
if [[ -s $work/remembered ]]; then
  xargs -d '\n' cat < "$work/remembered" | cut -c43- | sort -u \
    | (cd "$root" && xargs -d '\n' sha1sum 2> /dev/null) > "$work/contents" || true
  xargs -d '\n' awk 'FILENAME == ARGV[1] { now[$0] = 1; next }
                     FNR == 1 { key = FILENAME; sub(".*/", "", key); fresh[key] = 1 }
                     !($0 in now) { fresh[key] = 0 }
                     END { for (key in fresh) if (fresh[key]) print key }' "$work/contents" \
    < "$work/remembered" > "$work/fresh"
else
  : > "$work/fresh"
fi
awk -F'\t' 'FILENAME == ARGV[1] { fresh[$1] = 1; next } !($1 in fresh)' "$work/fresh" "$work/keyed" > "$work/todo"

# One line of the commands: key, file, folder, compiler options. A failure leaves a log in the
# work folder: the file's name, then the compiler's messages; a pass, its dependencies' contents
# in the cache. The builds' GCC warning options that clang lacks are no fault of the file.
check_one() {
  local key file folder options log deps
  IFS=$'\t' read -r key file folder options <<< "$1"
  log=$(mktemp "$work/log.XXXXXX")
  deps=$log.d
  echo "${file#"$root"/}" > "$log"
  if (cd "$folder" && eval "\"\$compiler\" -Wno-unknown-warning-option $options -MD -MF $deps") >> "$log" 2>&1; then
    # The make rule's words after "target:", spaces within a name escaped.
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' -e 's/^[^:]*: *//' "$deps" \
      | sed -e 's/\([^\\]\)  */\1\n/g' -e 's/\\ / /g' | sed '/^ *$/d;s/^ *//' \
      | awk -v folder="$folder" -v root="$root/" '{ path = (substr($0, 1, 1) == "/" ? "" : folder "/") $0
                                                    if (index(path, root) == 1) path = substr(path, length(root) + 1)
                                                    print path }' | sort -u \
      | (cd "$root" && xargs -d '\n' sha1sum) > "$deps.sums" && mv "$deps.sums" "$cache/$key"
    rm -f "$log" "$deps" "$deps.sums"
  else
    mv "$log" "$log.failed"
  fi
}
export -f check_one
export work root cache compiler
# A pass spends about a fifth of its time on page faults and misses of the address cache in the
# memory it allocates; in huge pages, where the system grants them on request, most of that goes.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1

xargs -r -d '\n' -P "${JOBS:-$(nproc)}" -n 1 bash -c 'check_one "$1"' _ < "$work/todo"

total=$(wc -l < "$work/commands")
shopt -s nullglob
failed=("$work"/*.failed)
if ((${#failed[@]})); then
  for log in "${failed[@]}"; do
    echo "$(head -1 "$log"): does not compile alone:"
    tail -n +2 "$log" | sed 's/^/  /'
  done
  echo "${#failed[@]} of $total files do not compile alone (scripts/check-standalone.sh)"
  exit 1
fi
echo "All $total sources and headers compile alone ($(wc -l < "$work/fresh") passes unchanged since they last ran)."
