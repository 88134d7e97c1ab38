#!/bin/sh
# assemble.sh DASM SOURCE OUTPUT INCLUDE_DIR
# dasm leaves a partial output behind on errors; only a clean assembly may
# produce the .bin, so a broken program never reaches a test as a ROM.
dasm=$1 src=$2 out=$3 inc=$4
log=$out.log
if "$dasm" "$src" -f3 -I"$inc" -I"$(dirname "$src")" -o"$out.tmp" -l"${out%.bin}.lst" -s"${out%.bin}.sym" >"$log" 2>&1; then
  mv "$out.tmp" "$out"
  rm -f "$log"
else
  cat "$log" >&2
  rm -f "$out.tmp" "$out"
  exit 1
fi
