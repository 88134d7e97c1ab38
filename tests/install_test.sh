#!/bin/sh
# install_test.sh BUILD_DIR: installs the build into a scratch prefix, as a
# packager would, and checks what arrives: both programs, which run from
# there, and a manual page that renders without a warning and describes
# every option of the help text.
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quavox-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
page="$prefix/share/man/man1/quavox.1"
for file in bin/quavox bin/quavox-cpu share/man/man1/quavox.1; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
help=$("$prefix/bin/quavox" -h)
"$prefix/bin/quavox-cpu" >/dev/null 2>&1 && { echo "quavox-cpu ran without an image"; exit 1; }

if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
elif command -v groff >/dev/null 2>&1; then
  warnings=$(groff -t -man -ww -z "$page" 2>&1)
  text=$(groff -t -man -Tascii -P-cbou "$page" 2>/dev/null)
else
  echo "neither man nor groff: the manual page was not rendered"
  exit 0
fi
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
# Every option that the help lists, in the manual's OPTIONS section.
for option in $(printf '%s\n' "$help" | sed -n 's/^\t\(-[a-z?]*\).*/\1/p'); do
  printf '%s\n' "$text" | grep -q -- "^       $option" ||
    { echo "the manual does not describe $option"; exit 1; }
done
echo "installed and checked: $(printf '%s\n' "$help" | grep -c '^	-') options"
