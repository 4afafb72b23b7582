#!/usr/bin/env bash
# Without graphics (and with the test renderer) the program runs its frames through the null graphics device and its
# render thread, names its render type as "rendertype" answers it, shows the load screen with the shared library's
# effect and the game's picture read through the effect and texture caches, and at shutdown has deleted every
# graphics resource released during the run, then ends with code 0.
# Usage: dravik_null_graphics.sh <program> <scratch folder>
set -u
program=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
# No display here: SDL's dummy video driver, on which no window can draw.
export SDL_VIDEODRIVER=dummy

output_file="$scratch/out.txt"
# shellcheck source=program_test_lib.sh
. "$(dirname "$0")/program_test_lib.sh"

# Voluntary context switches of the render thread: it sleeps between its jobs, so the count grows with the frames.
render_thread_switches() {
  local task
  for task in /proc/"$pid"/task/*; do
    if [ "$(cat "$task/comm" 2>/dev/null)" = "Render Thread" ]; then
      awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status"
      return
    fi
  done
  echo 0
}

check_run() {
  local option=$1 name=$2
  start_program "$option" "-userdir=$scratch/user$option" -taskthreads=2
  for _ in $(seq 1 600); do
    [ "$(render_thread_switches)" -ge 20 ] && break
    sleep 0.1
  done
  [ "$(render_thread_switches)" -ge 20 ] || fail "$option: the render thread ran no frames"
  kill -TERM "$pid"
  wait_for_end "SIGTERM"
  [ "$code" -eq 0 ] || fail "$option: exit code $code"
  grep -qF "Graphics device: $name" "$output_file" || fail "$option: the device is not the $name"
  grep -qF "Load screen: effect 'Simple' of 'gfx/FX/marrun/simple.shader', picture of 256 x 144" "$output_file" ||
    fail "$option: the load screen's effect or picture did not load"
  ! grep -qE "Unexpected token|Malformed token|Failed to load image|Could not find texture" \
    "$scratch/user$option/logs/error.log" || fail "$option: the shipped effect or picture did not read cleanly"
  local summary
  summary=$(grep -oE "Graphics device shut down after [0-9]+ frames: [0-9]+ resources released, [0-9]+ deleted" \
    "$output_file") || fail "$option: the graphics device did not shut down"
  read -r frames released deleted < <(echo "$summary" | grep -oE "[0-9]+" | tr '\n' ' ')
  [ "$frames" -gt 0 ] || fail "$option: no frame ended on the graphics device"
  [ "$released" -gt 0 ] || fail "$option: no resource was released"
  [ "$released" -eq "$deleted" ] || fail "$option: $released resources released but $deleted deleted"
  echo "$option: $frames frames, $released resources released and deleted"
}

check_run -nographics "Null renderer"
check_run -testrenderer "Test Renderer"
echo "ok"
