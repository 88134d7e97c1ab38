#!/bin/sh
# pulse-server.sh start [ENVFILE] | stop [ENVFILE]
#
# A private PulseAudio server for the live-audio tests: its own socket, cookie
# and runtime directory under a fresh temporary directory, anonymous access,
# and one null sink "qsink" at 62880 Hz, two channels, s16le, so that a
# recording of its monitor is bit-exact with what a client played at the
# player's default rate. It runs as root and needs no sound card.
#
# start prints the environment that reaches the server (PULSE_SERVER,
# PULSE_COOKIE, XDG_RUNTIME_DIR, QUAVOX_PULSE_DIR, QUAVOX_PULSE_SINK) as
# NAME=value lines, into ENVFILE when one is named, else on standard output;
# load it with `set -a; . ENVFILE; set +a`. It exits 0 once the server answers,
# 1 when there is no server to be had (pulseaudio missing, or it did not come
# up), and then the environment is empty, so the live tests skip.
# stop ends the server named in ENVFILE (or in $QUAVOX_PULSE_DIR) and removes
# its directory; it does nothing when there is none.
set -u
command=${1:-}
envfile=${2:-}
sink=qsink

fail() {
  echo "pulse-server.sh: $*" >&2
  [ -n "$envfile" ] && : >"$envfile"
  exit 1
}

start() {
  command -v pulseaudio >/dev/null 2>&1 || fail "pulseaudio is not installed: no sound server"
  command -v pactl >/dev/null 2>&1 || fail "pactl (pulseaudio-utils) is not installed: no sound server"
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quavox-pulse-XXXXXX") || fail "no temporary directory"
  mkdir -m 700 "$dir/xdg" "$dir/home"
  server="unix:$dir/native"
  # -n: none of the system's default modules (no card to look for, no D-Bus).
  if ! XDG_RUNTIME_DIR="$dir/xdg" HOME="$dir/home" PULSE_SERVER="$server" PULSE_COOKIE="$dir/cookie" \
      pulseaudio -D -n --exit-idle-time=-1 --log-target="file:$dir/pulse.log" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
        --load="module-null-sink sink_name=$sink rate=62880 channels=2 format=s16le" \
        </dev/null >/dev/null 2>&1; then
    cat "$dir/pulse.log" >&2 2>/dev/null
    rm -rf "$dir"
    fail "pulseaudio did not start"
  fi
  tries=0
  until PULSE_SERVER="$server" PULSE_COOKIE="$dir/cookie" timeout 5 pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge 50 ]; then
      stop_dir "$dir"
      fail "pulseaudio does not answer"
    fi
    sleep 0.1
  done
  lines="PULSE_SERVER=$server
PULSE_COOKIE=$dir/cookie
XDG_RUNTIME_DIR=$dir/xdg
QUAVOX_PULSE_DIR=$dir
QUAVOX_PULSE_SINK=$sink"
  if [ -n "$envfile" ]; then printf '%s\n' "$lines" >"$envfile"; else printf '%s\n' "$lines"; fi
}

stop_dir() {
  dir=$1
  [ -d "$dir" ] || return 0
  pidfile="$dir/xdg/pulse/pid"
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    if [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; then
      # It takes a second or two to go.
      tries=0
      while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 50 ]; do
        sleep 0.1
        tries=$((tries + 1))
      done
      kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    fi
  fi
  case "$dir" in
    */quavox-pulse-*) rm -rf "$dir" ;;
  esac
}

stop() {
  dir=${QUAVOX_PULSE_DIR:-}
  if [ -n "$envfile" ] && [ -f "$envfile" ]; then
    dir=$(sed -n 's/^QUAVOX_PULSE_DIR=//p' "$envfile")
  fi
  [ -n "$dir" ] && stop_dir "$dir"
  return 0
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *)
    echo "usage: pulse-server.sh start|stop [ENVFILE]" >&2
    exit 2
    ;;
esac
