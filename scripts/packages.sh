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
