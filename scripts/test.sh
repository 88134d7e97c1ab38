#!/bin/sh
# Builds quavox and runs the whole test suite: once in a normal build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests
# under ThreadSanitizer. The live-audio test plays into a private PulseAudio
# server with a null sink, started here and stopped at the end. Then the two
# Windows builds (MinGW-w64, warnings as errors) and their tests under Wine.
#
# Plain POSIX sh: Debian's sh is dash, and this is the README's command.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensure_packages $BUILD_PACKAGES $TEST_PACKAGES $WINDOWS_PACKAGES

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

# Only the threaded tests and what they run: the rest ran under the other
# sanitizers.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DQUAVOX_SANITIZE=thread >/dev/null
ninja -C "$root/build-tsan" quavox_threads_tests
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -L threads

build build-win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
build build-win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
if ensure_wine; then
  sh "$root/tests/wine_test.sh" "$root/build" "$root/build-win32" "$root/build-win64"
else
  echo "No Wine on this machine: the Windows builds were built, their tests under Wine were skipped."
fi

echo "All tests passed."
