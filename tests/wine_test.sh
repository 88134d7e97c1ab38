#!/bin/sh
# wine_test.sh LINUX_BUILD WIN32_BUILD [WIN64_BUILD]
#
# The Windows builds under Wine, end to end, judged against the Linux build:
#   - the unit tests of each Windows build (ctest, with Wine as the emulator);
#   - -fast renders of the demo and of the two shared ROMs, and under -tia of
#     one of them, a bank-switched cartridge and the real-console demo, byte
#     for byte the Linux build's;
#   - quavox-cpu.exe running the self-checking programs (the Linux build's
#     programs_test, pointed at the Windows runner);
#   - a live run through DirectSound into the private PulseAudio null sink,
#     heard exactly as recorded (the Linux build's live test, pointed at the
#     Windows player), when a server is up;
#   - in a tmux pane, a key press and Ctrl-C each ending a live run at once,
#     with exit code 0 and a finished WAV file;
#   - a disk that fills up (a small tmpfs, mounted when run as root): the
#     Linux build's message, exit code 1, and a header over every whole frame
#     of a file as long as the Linux build's.
# Each prefix is private and headless. Wine's own exit code is never trusted
# alone: every check reads what the program wrote.
set -u
linux=$(cd "$1" && pwd)
win32=$(cd "$2" && pwd)
win64=${3:+$(cd "$3" && pwd)}
root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared/testdata/roms
work=$(mktemp -d "${TMPDIR:-/tmp}/quavox-wine-XXXXXX")
failures=0

cleanup() {
  mountpoint -q "$work/full" 2>/dev/null && umount "$work/full"
  for prefix in "$work"/pfx32 "$work"/pfx64; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  [ -S "$work/tmux" ] && tmux -S "$work/tmux" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wine_test: FAILED: $*"
  failures=$((failures + 1))
}
pass() { echo "wine_test: ok: $*"; }

# A finished WAV file: both size fields describe the file exactly.
wav_finished() {
  [ -f "$1" ] || return 1
  size=$(wc -c <"$1")
  riff=$(od -An -tu4 -j4 -N4 "$1" | tr -d ' ')
  data=$(od -An -tu4 -j44 -N4 "$1" | tr -d ' ')
  [ "$size" -gt 48 ] && [ "$riff" -eq $((size - 8)) ] && [ "$data" -eq $((size - 48)) ]
}

# full_disk BUILD WHAT: a render onto a disk that fills up, judged against
# the Linux build's render onto the same disk. The disk is a tmpfs of 64 KiB:
# a short write, then "No space left on device".
full_disk() {
  mkdir -p "$work/full"
  if ! mountpoint -q "$work/full" && ! mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
    echo "wine_test: skipped: the full disk ($2), no tmpfs could be mounted (that needs root)"
    return
  fi
  rm -f "$work/full/full.wav"
  "$linux/frontend/quavox" -r "$linux/roms/sample_player.bin" -o "$work/full/full.wav" -wav -fast -time 10 \
    >"$work/full-linux.txt" 2>&1
  linux_size=$(wc -c <"$work/full/full.wav")
  rm -f "$work/full/full.wav"
  wine "$1/frontend/quavox.exe" -r "$linux/roms/sample_player.bin" -o "$work/full/full.wav" -wav -fast -time 10 \
    >"$work/full.txt" 2>&1
  status=$?
  # The Windows runtime ends its lines with CR LF.
  tr -d '\r' <"$work/full.txt" >"$work/full-lf.txt"
  message="Error: Writing output file '$work/full/full.wav' failed: No space left on device"
  if [ "$status" = 1 ] && grep -qxF "$message" "$work/full-lf.txt" && grep -qxF "$message" "$work/full-linux.txt" &&
     wav_finished "$work/full/full.wav" && [ "$(wc -c <"$work/full/full.wav")" -eq "$linux_size" ]; then
    pass "a full disk ($2): the Linux build's message and exit code 1, the header over all $linux_size bytes"
  else
    cat "$work/full.txt"
    ls -l "$work/full"
    fail "the full disk ($2, exit code $status, the Linux build's file $linux_size bytes)"
  fi
  rm -f "$work/full/full.wav"
}

# prefix NAME ARCH: a fresh headless prefix, made once.
use_prefix() {
  export HOME="$work/home" WINEPREFIX="$work/$1" WINEARCH=$2 WINEDEBUG=-all
  unset DISPLAY
  mkdir -p "$HOME"
  if [ ! -d "$WINEPREFIX" ]; then
    wine wineboot -i >/dev/null 2>&1 || true
    # wineboot returns while the new prefix's own processes still run; a
    # program started among them can fail to start at all ("Application could
    # not be started"), so wait until the prefix is at rest.
    timeout 60 wineserver -w || true
  fi
}

# wine_could_not_start: whether the last unit-test run failed because Wine
# could not start a program, which says nothing about the program. Wine says
# so in the log, or a death test's parent aborts on its check of CreateProcessA.
# That check's message goes to the standard error the parent has captured for
# its child, a temporary file in the prefix that the abort leaves behind, and
# so never reaches the log: it is shown here.
temp_files() { ls "$WINEPREFIX"/drive_c/users/*/[Tt]emp/*.tmp 2>/dev/null; }
wine_could_not_start() {
  could_not=1
  grep -q 'Application could not be started' "$work/ctest.log" && could_not=0
  for left in $(temp_files); do
    if grep -aq 'CHECK failed.*CreateProcess' "$left"; then
      echo "wine_test: a death test could not start its child: $(grep -a 'CHECK failed' "$left" | head -1)"
      could_not=0
    fi
    rm -f "$left"
  done
  return $could_not
}

# unit_tests BUILD WHAT: the build's ctest, Wine being its emulator. The tests
# that failed because Wine could not start a program run again, from a prefix
# at rest, up to twice.
unit_tests() {
  for left in $(temp_files); do rm -f "$left"; done
  ctest --test-dir "$1" --output-on-failure -j 4 >"$work/ctest.log" 2>&1
  status=$?
  first=$(grep -o '[0-9]* tests failed out of [0-9]*' "$work/ctest.log")
  tries=1
  while [ $status -ne 0 ] && [ $tries -lt 3 ] && wine_could_not_start; do
    echo "wine_test: Wine could not start a $2 test program; the failed tests run again"
    wineserver -k 2>/dev/null || true
    timeout 60 wineserver -w || true
    ctest --test-dir "$1" --output-on-failure --rerun-failed -j 4 >"$work/ctest.log" 2>&1
    status=$?
    tries=$((tries + 1))
  done
  if [ $status -eq 0 ]; then
    if [ $tries -eq 1 ]; then
      pass "the $2 unit tests under Wine ($first)"
    else
      pass "the $2 unit tests under Wine ($first at first, each of them passed again)"
    fi
  else
    cat "$work/ctest.log"
    fail "the $2 unit tests under Wine"
  fi
}

# --- 32-bit -----------------------------------------------------------------
use_prefix pfx32 win32
unit_tests "$win32" 32-bit

# NAME:ROM[:OPTION]: the real console's renders too, under -tia.
for render in "demo:$linux/roms/demo.bin" "tiatune:$shared/tiatune-0.1.bin" "wavetable:$shared/wavetable.bin" \
              "wavetable-tia:$shared/wavetable.bin:-tia" "bank-switch-f4:$linux/roms/bank_switch_f4.bin:-tia" \
              "tia-demo:$linux/roms/tia_demo.bin:-tia"; do
  name=${render%%:*}
  rom=${render#*:}
  option=
  case $rom in *:*) option=${rom#*:} rom=${rom%%:*} ;; esac
  if [ ! -f "$rom" ]; then
    echo "wine_test: skipped: the $name render, no $rom"
    continue
  fi
  "$linux/frontend/quavox" -r "$rom" -o "$work/$name-linux.wav" -wav -s -time 20 -fast $option >/dev/null || true
  wine "$win32/frontend/quavox.exe" -r "$rom" -o "$work/$name-win.wav" -wav -s -time 20 -fast $option \
    >"$work/$name.txt" 2>&1 || true
  if [ -s "$work/$name-linux.wav" ] && cmp -s "$work/$name-linux.wav" "$work/$name-win.wav"; then
    pass "the $name render is byte for byte the Linux build's"
  else
    cat "$work/$name.txt"
    fail "the $name render differs from the Linux build's"
  fi
done

# An output file that cannot be opened: the same message as on Linux, the
# reason beside it, exit code 1, nothing created.
wine "$win32/frontend/quavox.exe" -r "$linux/roms/sample_player.bin" -o "$work/no/such/dir/out.raw" -fast -time 1 \
  >"$work/refused.txt" 2>"$work/refused.err"
refused=$?
if [ "$refused" = 1 ] && grep -q "^Error: Can't open output file '.*out.raw' for writing" "$work/refused.txt" &&
   grep -q "No such file or directory" "$work/refused.err" && [ ! -e "$work/no" ]; then
  pass "an output file that cannot be opened is refused as on Linux"
else
  cat "$work/refused.txt" "$work/refused.err"
  fail "the refused output file (exit code $refused)"
fi

full_disk "$win32" 32-bit

# The programs' verdicts; the sweep over every undocumented opcode starts the
# runner a hundred times, which Wine makes slow, and stays with Linux.
if QUAVOX_CPU_COMMAND="wine '$win32/frontend/quavox-cpu.exe'" "$linux/cpu/programs/programs_test" \
     --gtest_filter='Programs/*:TimingProgram.*' >"$work/programs.log" 2>&1; then
  pass "quavox-cpu.exe runs the self-checking programs ($(grep -c '^\[       OK' "$work/programs.log") passed)"
else
  cat "$work/programs.log"
  fail "quavox-cpu.exe and the self-checking programs"
fi

if [ -n "${PULSE_SERVER:-}" ]; then
  if QUAVOX_LIVE_PLAYER="wine $win32/frontend/quavox.exe" "$linux/output/output_live_test" \
       --gtest_filter='LiveTest.WhatThePlayerRecordedIsWhatTheSinkHeard' >"$work/live.log" 2>&1 &&
     grep -q '^\[       OK' "$work/live.log"; then
    pass "DirectSound into the sink: $(grep '^heard' "$work/live.log")"
  else
    cat "$work/live.log"
    fail "the live run through DirectSound"
  fi
else
  echo "wine_test: skipped: the live run, no sound server"
fi

# A live run in a tmux pane, ended by what the pane is sent.
end_run_with() {  # end_run_with KEYS WHAT
  rm -f "$work/rc" "$work/out" "$work/key.wav"
  cat >"$work/pane.sh" <<EOF
export HOME='$HOME' WINEPREFIX='$WINEPREFIX' WINEARCH=win32 WINEDEBUG=-all
unset DISPLAY
cd '$work'
trap true INT
timeout --foreground 60 wine '$win32/frontend/quavox.exe' -r '$linux/roms/sample_player.bin' -o key.wav -wav -dev null >out 2>&1
echo \$? >rc
EOF
  tmux -S "$work/tmux" new-session -d -s pane -x 200 -y 50 "sh '$work/pane.sh'"
  tries=0
  until grep -q "BufferSize" "$work/out" 2>/dev/null || [ "$tries" -ge 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  sleep 1  # in the wait loop, printing the spinner
  tmux -S "$work/tmux" send-keys -t pane "$1"
  sent=$(date +%s%N)
  tries=0
  until [ -s "$work/rc" ] || [ "$tries" -ge 500 ]; do
    sleep 0.01
    tries=$((tries + 1))
  done
  ended=$(date +%s%N)
  tmux -S "$work/tmux" kill-server >/dev/null 2>&1 || true
  ms=$(((ended - sent) / 1000000))
  if [ "$(cat "$work/rc" 2>/dev/null)" = 0 ] && wav_finished "$work/key.wav"; then
    pass "$2 ends a live run in $ms ms, exit code 0, a finished WAV file"
  else
    cat "$work/out" 2>/dev/null | tail -5
    fail "$2 did not end the live run cleanly (exit code $(cat "$work/rc" 2>/dev/null || echo none), $ms ms)"
  fi
}
if command -v tmux >/dev/null 2>&1; then
  end_run_with q "a key press"
  end_run_with C-c "Ctrl-C"
else
  echo "wine_test: skipped: the key and Ctrl-C runs, no tmux"
fi

# --- 64-bit -----------------------------------------------------------------
if [ -n "$win64" ]; then
  # Debian's wine64 package adds the 64-bit loader behind the same "wine".
  if command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]; then
    use_prefix pfx64 win64
    unit_tests "$win64" 64-bit
    wine "$win64/frontend/quavox.exe" -r "$linux/roms/demo.bin" -o "$work/demo-win64.wav" -wav -s -time 20 \
      -fast >/dev/null 2>&1 || true
    if cmp -s "$work/demo-linux.wav" "$work/demo-win64.wav"; then
      pass "the 64-bit demo render is byte for byte the Linux build's"
    else
      fail "the 64-bit demo render differs from the Linux build's"
    fi
    full_disk "$win64" 64-bit
  else
    echo "wine_test: skipped: the 64-bit tests, no wine64"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "wine_test: $failures check(s) failed"
  exit 1
fi
echo "wine_test: all checks passed"
