#!/bin/sh
# Builds quavox and renders the bundled demo tune to demo.wav in the current
# directory (20 seconds of console time, stereo, rendered offline).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensure_packages $BUILD_PACKAGES

cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
ninja -C "$root/build" quavox rom_demo >/dev/null
"$root/build/frontend/quavox" -r "$root/build/roms/demo.bin" -o demo.wav -wav -s -time 20 -fast
echo "Wrote $(pwd)/demo.wav. Play it live with:"
echo "  $root/build/frontend/quavox -r $root/build/roms/demo.bin -s"
