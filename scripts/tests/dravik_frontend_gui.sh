#!/usr/bin/env bash
# Under a private X server (Xvfb), the program starts into the front end with the window of "gui/frontend.gui"
# built and drawn, a click (xdotool) on its button runs the button's onclick, and an edit of that file while the
# program runs rebuilds the window through the file watcher, whose new button works as well.
# The program runs from a copy of the build's layout whose game folder is a copy, so the edit stays in the scratch
# folder.
# The window's pixels, read back, show the panel's colour where the .gui file puts the panel, and the window's own
# colour there once the button hid it.
# Usage: dravik_frontend_gui.sh <program> <pixel tool> <scratch folder>
# Ends with 77 (skipped) when xvfb-run or xdotool is not installed.
set -u
source_program=$1
pixel_tool=$2
scratch=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

output_file="$scratch/out.txt"
userdir="$scratch/My Games"
# shellcheck source=program_test_lib.sh
. "$(dirname "$0")/program_test_lib.sh"

if ! command -v xdotool >/dev/null 2>&1; then
  echo "xdotool is not installed; skipped"
  exit 77
fi
run_inside_xvfb "$0" "$@"

export SDL_VIDEODRIVER=x11
# As for the other program tests under Xvfb: Mesa's lasting memory is suppressed, and the slow unwinder is not used
# (it deadlocks inside the driver's shader compiler).
export LSAN_OPTIONS="suppressions=$source_dir/scripts/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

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

# Waits (bounded) until the window shows the colour (red green blue, 0 to 255) at the point of its client area.
# The colours come from the .gui file: window { 0.1 0.12 0.2 }, panel { 0.25 0.3 0.4 }, button { 0.8 0.55 0.1 }.
wait_for_pixel() {
  local x=$1 y=$2 want=$3
  for _ in $(seq 1 60); do
    "$pixel_tool" Dravik 30 "$scratch/window.ppm" >/dev/null 2>&1 || { kill -KILL "$pid"; fail "the window could not be read"; }
    python3 - "$scratch/window.ppm" "$x" "$y" "$want" <<'PY' && return 0
import sys
data = open(sys.argv[1], "rb").read()
fields = data.split(maxsplit=4)
width = int(fields[1])
pixels = fields[4]
x, y = int(sys.argv[2]), int(sys.argv[3])
got = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
want = [int(v) for v in sys.argv[4].split()]
sys.exit(0 if len(got) == 3 and all(abs(g - w) <= 3 for g, w in zip(got, want)) else 1)
PY
    sleep 0.5
  done
  kill -KILL "$pid" 2>/dev/null
  fail "the window does not show $want at $x,$y"
}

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
# Inside the panel beside the picture, and the button.
wait_for_pixel 360 210 "64 77 102"
wait_for_pixel 140 295 "204 140 26"
window=$(xdotool search --sync --name Dravik | head -n 1)
[ -n "$window" ] || { kill -KILL "$pid"; fail "the program's window did not appear"; }

# The button: 20,230 inside the window at 40,40, 160 by 50.
xdotool mousemove --window "$window" 140 295
xdotool mousemove --window "$window" 141 296 click 1
wait_for_output "Front end panel hidden"
wait_for_pixel 360 210 "26 31 51"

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
