#!/bin/sh
# Builds quavox and renders the two bundled demo tunes into the current
# directory, 20 seconds of console time each, stereo, rendered offline:
# demo.wav (the minimal machine's DAC) and tia_demo.wav (the real console's
# tone and noise generators, "-tia").
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensure_packages $BUILD_PACKAGES

cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
ninja -C "$root/build" quavox rom_demo rom_tia_demo >/dev/null
"$root/build/frontend/quavox" -r "$root/build/roms/demo.bin" -o demo.wav -wav -s -time 20 -fast
"$root/build/frontend/quavox" -r "$root/build/roms/tia_demo.bin" -o tia_demo.wav -wav -s -time 20 -fast -tia
echo "Wrote $(pwd)/demo.wav and $(pwd)/tia_demo.wav. Play them live with:"
echo "  $root/build/frontend/quavox -r $root/build/roms/demo.bin -s"
echo "  $root/build/frontend/quavox -r $root/build/roms/tia_demo.bin -s -tia"
