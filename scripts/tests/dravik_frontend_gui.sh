#!/usr/bin/env bash
# Under a private X server (Xvfb), the program starts into the front end with the window of "gui/frontend.gui"
# built and drawn, a click (xdotool) on its button runs the button's onclick, and an edit of that file while the
# program runs rebuilds the window through the file watcher, whose new button works as well.
# The program runs from a copy of the build's layout whose game folder is a copy, so the edit stays in the scratch
# folder.
# Usage: dravik_frontend_gui.sh <program> <scratch folder>
# Ends with 77 (skipped) when xvfb-run or xdotool is not installed.
set -u
source_program=$1
scratch=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${DRAVIK_INSIDE_XVFB:-}" != "1" ]; then
  for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is not installed; skipped"
      exit 77
    fi
  done
  rm -rf "$scratch"
  mkdir -p "$scratch"
  # 24-bit colour: the software OpenGL has no visual for xvfb-run's default depth.
  DRAVIK_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

export SDL_VIDEODRIVER=x11
export LSAN_OPTIONS="suppressions=$source_dir/scripts/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# The program mounts the data folders beside its own folder: a link to it (a copy where links cannot be made)
# in a layout of its own.
layout="$scratch/dist"
mkdir -p "$layout/bin"
program="$layout/bin/$(basename "$source_program")"
ln "$source_program" "$program" 2>/dev/null || cp "$source_program" "$program"
ln -s "$source_dir/kestrom/data" "$layout/kestrom"
ln -s "$source_dir/marrun/data" "$layout/marrun"
cp -r "$source_dir/game" "$layout/game"
gui_file="$layout/game/gui/frontend.gui"

output_file="$scratch/out.txt"
userdir="$scratch/My Games"
# shellcheck source=program_test_lib.sh
. "$(dirname "$0")/program_test_lib.sh"

# Waits (bounded) until the program's output holds the text, at least as often as the count (1 unless given).
wait_for_output() {
  local want=${2:-1}
  for _ in $(seq 1 600); do
    [ "$(grep -cF "$1" "$output_file")" -ge "$want" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$output_file"; fail "the program ended before '$1'"; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  cat "$output_file"
  fail "no '$1' within 60 s"
}

start_program "-userdir=$userdir" -taskthreads=2 -filewatcher
wait_for_output "Front end window built from 'gui/frontend.gui' at 40,40 size 400x300"
wait_for_output "Front end window drawn: "
window=$(xdotool search --sync --name Dravik | head -n 1)
[ -n "$window" ] || { kill -KILL "$pid"; fail "the program's window did not appear"; }

# The button: 20,230 inside the window at 40,40, 160 by 50.
xdotool mousemove --window "$window" 140 295
xdotool mousemove --window "$window" 141 296 click 1
wait_for_output "Front end panel hidden"

# The window made wider and taller: the file watcher sees the new size of the file.
sed -i 's/size = { 400 300 }/size = { 500 320 }/' "$gui_file"
grep -qF "size = { 500 320 }" "$gui_file" || { kill -KILL "$pid"; fail "the edit did not reach the file"; }
wait_for_output "File changed on disk: gui/frontend.gui"
wait_for_output "Front end window built from 'gui/frontend.gui' at 40,40 size 500x320"
wait_for_output "Front end window drawn: " 2

# The rebuilt button shows the panel again.
xdotool mousemove --window "$window" 140 295
xdotool mousemove --window "$window" 141 296 click 1
wait_for_output "Front end panel shown"

kill -TERM "$pid"
wait_for_end "SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
! grep -qF "The front end has no window" "$output_file" || fail "the front end window was not built"
! grep -qF "DefaultTooltipWidget" "$output_file" || fail "the default tooltip is missing"
echo "ok"
