# Sourced by the set-up scripts: ensure_packages PKG... installs the Debian
# packages that are missing, with apt-get when run as root; otherwise it prints
# the one command to run and stops.
ensure_packages() {
  missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null ||
      { echo "apt-get could not install:$missing" >&2; exit 1; }
  else
    echo "Some packages are missing. Install them with:" >&2
    echo "  sudo apt-get install --no-install-recommends$missing" >&2
    echo "then run this command again." >&2
    exit 1
  fi
}

BUILD_PACKAGES="cmake ninja-build g++ pkg-config dasm libasound2-dev libgtest-dev libgmock-dev libbenchmark-dev"
TEST_PACKAGES="sox pulseaudio pulseaudio-utils libasound2-plugins groff-base"
WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 tmux"

# ensure_wine: the 32-bit and the 64-bit Wine for the Windows builds' tests.
# The 32-bit one needs the i386 architecture beside the machine's own. Returns
# 1, saying why, when Wine cannot be had here; the caller then skips those
# tests and says so.
ensure_wine() {
  if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed" &&
     dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q "ok installed"; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "Wine is missing, and only root can install it:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update &&" >&2
    echo "  sudo apt-get install --no-install-recommends wine wine32:i386 wine64" >&2
    return 1
  fi
  echo "Installing: wine wine32:i386 wine64"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 || return 1
  apt-get update -qq && apt-get install -y -qq --no-install-recommends wine wine32:i386 wine64 >/dev/null ||
    { echo "apt-get could not install Wine" >&2; return 1; }
}
