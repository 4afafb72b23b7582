#!/usr/bin/env bash
# With graphics on a private X server (Xvfb), the program opens its window, draws through OpenGL (Mesa's software
# renderer) and ends with code 0 when the window is closed as a window manager's close button would close it.
# Usage: dravik_window_closes.sh <program> <close tool> <scratch folder>
# Ends with 77 (skipped) when xvfb-run is not installed.
set -u
program=$1
close_tool=$2
scratch=$3

output_file="$scratch/out.txt"
# shellcheck source=program_test_lib.sh
. "$(dirname "$0")/program_test_lib.sh"

run_inside_xvfb "$0" "$@"

# Inside the X server from here on.
export SDL_VIDEODRIVER=x11
# SDL's X11 part and Mesa keep a little memory for the life of the process; a sanitizer build must not count it as
# the program's leak. The slow unwinder is not used: it deadlocks inside the driver's shader compiler, which
# registers its code's unwind tables while an allocation is being unwound.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
userdir="$scratch/My Games"

# Window events that come before the start-up has finished are dropped with the rest of the start-up's events.
start_program "-userdir=$userdir" -taskthreads=2
if ! "$close_tool" Dravik 60; then
  kill -KILL "$pid" 2>/dev/null
  cat "$output_file"
  fail "the program's window did not appear"
fi
wait_for_end "its window being closed"
[ "$code" -eq 0 ] || fail "exit code $code after the window was closed"
grep -qF "OpenGL renderer:" "$output_file" || fail "the OpenGL renderer did not start"
grep -qF "Total startup duration" "$output_file" || fail "the start-up did not finish"
grep -qF "Quit: Quit event from os" "$output_file" || fail "closing the window did not quit through the handshake"
! grep -qF "Failed creating render backend" "$output_file" || fail "the render back end failed"
grep -qF '"event":"startup_timer"' "$userdir/logs/telemetry.log" || fail "no startup_timer event in logs/telemetry.log"
echo "ok"
