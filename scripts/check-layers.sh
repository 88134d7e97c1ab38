#!/bin/sh
# check-layers.sh: fails on an #include that goes up the layers.
#
# The folders are layers, each allowed to include its own headers and those
# of the layers below it, never one above:
#   cpu/ < console/ < sound/ < record/ < output/ < frontend/ < examples/
# (output/ fills the recording's ring, so it may include record/; record/
# never includes output/). tests/ holds support that every test may include,
# and includes nothing of the layers itself. A header is found by its name,
# which must therefore be unique in the tree.
set -eu
cd "$(dirname "$0")/.."

level() {
  case "$1" in
    tests) echo 0 ;;
    cpu) echo 1 ;;
    console) echo 2 ;;
    sound) echo 3 ;;
    record) echo 4 ;;
    output) echo 5 ;;
    frontend) echo 6 ;;
    examples) echo 7 ;;
    *) echo "" ;;
  esac
}

# Every source of the layer folders, found without git (a tarball or a fresh
# machine may have none).
files=$(find tests cpu console sound record output frontend examples -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
checked=0
failed=0
for file in $files; do
  folder=${file%%/*}
  from=$(level "$folder")
  [ -n "$from" ] || continue
  for name in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    owners=$(printf '%s\n' "$files" | grep -E "(^|/)${name}\$" | sed 's|/.*||' | sort -u)
    count=$(printf '%s\n' "$owners" | grep -c . || true)
    if [ "$count" -eq 0 ]; then
      continue  # not the project's: a system or library header
    elif [ "$count" -gt 1 ]; then
      echo "$file: \"$name\" names a header in more than one folder:" $owners
      failed=$((failed + 1))
      continue
    fi
    to=$(level "$owners")
    checked=$((checked + 1))
    if [ "$folder" = tests ] && [ "$owners" != tests ]; then
      echo "$file: test support includes \"$name\" from $owners/"
      failed=$((failed + 1))
    elif [ "$owners" != tests ] && [ "$to" -gt "$from" ]; then
      echo "$file: includes \"$name\" from $owners/, a layer above $folder/"
      failed=$((failed + 1))
    fi
  done
done
if [ "$failed" -gt 0 ]; then
  echo "$failed include(s) against the layers"
  exit 1
fi
echo "$checked project includes, every one within its layer or down"
