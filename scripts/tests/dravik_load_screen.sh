#!/usr/bin/env bash
# The load screen draws its picture in the window: with a content folder whose only loading-screen picture has four
# flat-coloured quadrants, the window read back on a private X server (Xvfb, Mesa's software OpenGL) shows each
# quadrant's colour where the load screen's quad, which crops the picture to the window's shape, puts it.
# Usage: dravik_load_screen.sh <program> <window reader> <scratch folder>
# Ends with 77 (skipped) when xvfb-run is not installed.
set -u
program=$1
pixel_tool=$2
scratch=$3
tests_dir=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$tests_dir/../.." && pwd)

output_file="$scratch/out.txt"
# shellcheck source=program_test_lib.sh
. "$tests_dir/program_test_lib.sh"

run_inside_xvfb "$0" "$@"

# The program finds its data beside its own folder: a copy of the layout with a game folder of the test's own.
dist="$scratch/dist"
mkdir -p "$dist/bin" "$dist/game/gfx/loadingscreens"
ln "$program" "$dist/bin/dravik" 2>/dev/null || cp "$program" "$dist/bin/dravik"
ln -s "$root/kestrom/data" "$dist/kestrom"
ln -s "$root/marrun/data" "$dist/marrun"
ln -s "$root/game/common" "$dist/game/common"
cp "$root/game/paths.settings" "$dist/game/paths.settings"
picture_width=192
picture_height=96
python3 "$tests_dir/load_screen_check.py" picture "$dist/game/gfx/loadingscreens/quadrants.dds" \
  "$picture_width" "$picture_height" || fail "the test picture could not be written"
program="$dist/bin/dravik"

export SDL_VIDEODRIVER=x11
export LSAN_OPTIONS="suppressions=$root/scripts/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
start_program "-userdir=$scratch/user" -taskthreads=2
grep -qF "Load screen: effect 'Simple' of 'gfx/FX/marrun/simple.shader', picture of $picture_width x $picture_height" \
  "$output_file" || { kill -KILL "$pid"; cat "$output_file"; fail "the load screen did not load its effect and picture"; }
# Frames go on after the start-up; the picture stays in the window.
"$pixel_tool" Dravik 30 "$scratch/window.ppm" || { kill -KILL "$pid"; fail "the window could not be read"; }
kill -TERM "$pid"
wait_for_end "SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code"
python3 "$tests_dir/load_screen_check.py" check "$scratch/window.ppm" "$picture_width" "$picture_height" ||
  fail "the window does not show the picture where the load screen puts it"
# The renderer's and the load screen's own lines; the test's cut-down game folder leaves other errors.
! grep -E "/(qel_gfx2/|marrun_load_screen)[^(]*\([0-9]+\): \[Kestrom Error\]" "$output_file" ||
  fail "the renderer reported a failure"
echo "ok"
