#!/usr/bin/env bash
# With graphics on a private X server (Xvfb), the program opens its window, draws through OpenGL (Mesa's software
# renderer) and ends with code 0 when the window is closed as a window manager's close button would close it.
# Usage: dravik_window_closes.sh <program> <close tool> <scratch folder>
# Ends with 77 (skipped) when xvfb-run is not installed.
set -u
program=$1
close_tool=$2
scratch=$3

fail() {
  echo "$1"
  exit 1
}

if [ "${DRAVIK_INSIDE_XVFB:-}" != "1" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed; skipped"
    exit 77
  fi
  rm -rf "$scratch"
  mkdir -p "$scratch"
  # 24-bit colour: the software OpenGL has no visual for xvfb-run's default depth.
  DRAVIK_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

# Inside the X server from here on.
export SDL_VIDEODRIVER=x11
# SDL's X11 part and Mesa keep a little memory for the life of the process; a sanitizer build must not count it as
# the program's leak. Matching the suppressions needs whole stacks.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
userdir="$scratch/My Games"
out="$scratch/out.txt"

"$program" "-userdir=$userdir" -taskthreads=2 >"$out" 2>&1 &
pid=$!
# Window events that come before the start-up has finished are dropped with the rest of the start-up's events.
started=0
for _ in $(seq 1 600); do
  grep -qF "Total startup duration" "$out" && { started=1; break; }
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$started" -ne 1 ]; then
  kill -KILL "$pid" 2>/dev/null
  cat "$out"
  fail "the program did not finish its start-up within 60 s"
fi
if ! "$close_tool" Dravik 60; then
  kill -KILL "$pid" 2>/dev/null
  cat "$out"
  fail "the program's window did not appear"
fi
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  cat "$out"
  fail "the program did not end within 60 s of its window being closed"
fi
wait "$pid"
code=$?
cat "$out"
[ "$code" -eq 0 ] || fail "exit code $code after the window was closed"
grep -qF "OpenGL renderer:" "$out" || fail "the OpenGL renderer did not start"
grep -qF "Total startup duration" "$out" || fail "the start-up did not finish"
grep -qF "Quit: Quit event from os" "$out" || fail "closing the window did not quit through the handshake"
! grep -qF "Failed creating render backend" "$out" || fail "the render back end failed"
grep -qF '"event":"startup_timer"' "$userdir/logs/telemetry.log" || fail "no startup_timer event in logs/telemetry.log"
echo "ok"
