# What the tests of the tree checks share: a temporary folder for the trees, a way to write a
# tree's files, the clean tree and its copies with one fault each, and the verdict on a check
# run over a tree. Sourced after `check` names the check's script.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# add <file> <line>...: appends the lines to a file of the tree being built.
add() {
  local file=$tree/$1; shift
  mkdir -p "${file%/*}"
  printf '%s\n' "$@" >> "$file"
}

# expect <name> <text>: runs the check on the tree; with no text it must pass silently, with a
# text it must fail and say it.
expect() {
  local name=$1 text=$2 output status=0
  output=$(bash "$check" "$tree" 2>&1) || status=$?
  if [[ -z $text && $status -eq 0 && -z $output ]] || [[ -n $text && $status -eq 1 && $output == *"$text"* ]]; then
    echo "ok: $name"
  else
    printf 'FAILED: %s (status %s, expected "%s"):\n%s\n' "$name" "$status" "${text:-no output}" "$output"
    failures=$((failures + 1))
  fi
}

# check_clean_tree: builds the clean tree (the test's clean_tree) and expects the check to pass it.
check_clean_tree() {
  tree=$work/clean
  clean_tree
  expect "clean tree" ""
  clean=$tree
}

# with_fault <file> <lines>: a new tree, the clean one with the lines (a case's, which may end
# in a newline) appended to the file; `first` is the number of the first line added.
faults=0
with_fault() {
  tree=$work/$((++faults))
  cp -R "$clean" "$tree"
  first=1
  [[ ! -f $tree/$1 ]] || first=$(($(wc -l < "$tree/$1") + 1))
  add "$1" "${2%$'\n'}"
}
