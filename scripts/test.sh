#!/bin/sh
# Builds quavox and runs the whole test suite: once in a normal build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests
# under ThreadSanitizer. The live-audio test plays into a private PulseAudio
# server with a null sink, started here and stopped at the end.
#
# Plain POSIX sh: Debian's sh is dash, and this is the README's command.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensure_packages $BUILD_PACKAGES $TEST_PACKAGES

jobs=$(nproc)
build() {  # build DIR [cmake options...]
  dir=$1
  shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  ninja -C "$root/$dir"
}

server_env=$(mktemp)
trap 'sh "$root/scripts/pulse-server.sh" stop "$server_env" || true; rm -f "$server_env"' EXIT
sh "$root/scripts/pulse-server.sh" start "$server_env" || echo "No sound server: the live-audio test will be skipped."
set -a
. "$server_env"
set +a

build build
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

build build-asan -DQUAVOX_SANITIZE=address,undefined
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

build build-tsan -DQUAVOX_SANITIZE=thread
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -L threads

echo "All tests passed."
