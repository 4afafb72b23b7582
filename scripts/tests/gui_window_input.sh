#!/usr/bin/env bash
# Under a private X server (Xvfb), xdotool moves the pointer, clicks, types and drags in the window of the GUI
# probe program; the events its widgets print must arrive in the order the GUI context promises: hover with enter,
# leave and hierarchy events, capture, focus and Tab, text, drag and drop, and modality "gui" against "all".
# Usage: gui_window_input.sh <probe program> <scratch folder>
# Ends with 77 (skipped) when xvfb-run or xdotool is not installed.
set -u
probe=$1
scratch=$2

if [ "${DRAVIK_INSIDE_XVFB:-}" != "1" ]; then
  for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is not installed; skipped"
      exit 77
    fi
  done
  rm -rf "$scratch"
  mkdir -p "$scratch"
  DRAVIK_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

export SDL_VIDEODRIVER=x11
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
out="$scratch/out.txt"

fail() {
  echo "FAIL: $*"
  echo "--- probe output ---"
  cat "$out"
  kill -KILL "$pid" 2>/dev/null
  exit 1
}

"$probe" >"$out" 2>&1 &
pid=$!

# Waits, polling the probe's output with a generous bound, until the line has been printed.
wait_for() {
  local line=$1
  for _ in $(seq 1 600); do
    grep -qxF "$line" "$out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the probe ended before printing '$line'"
    sleep 0.1
  done
  fail "no line '$line'"
}

# The lines appear in this order (other lines may lie between them), counted from the line given.
expect_in_order() {
  local from=$1
  shift
  local at=$from
  for line in "$@"; do
    local found
    found=$(awk -v start="$at" -v want="$line" 'NR > start && $0 == want { print NR; exit }' "$out")
    [ -n "$found" ] || fail "'$line' did not follow line $at"
    at=$found
  done
}

mark() { wc -l <"$out"; }

wait_for ready
window=$(xdotool search --sync --name GuiProbe | head -n 1)
[ -n "$window" ] || fail "the probe's window did not appear"
move() { xdotool mousemove --window "$window" "$1" "$2"; }

# Hover: the button inside the panel.
start=$(mark)
move 70 70
wait_for "panel:HierarchyEnter"
expect_in_order "$start" "button:MouseEnter" "button:HierarchyEnter" "panel:HierarchyEnter"

# A click presses, focuses and releases.
start=$(mark)
xdotool click 1
wait_for "button:MouseRelease"
expect_in_order "$start" "button:MousePress" "button:FocusIn" "button:MouseRelease"

# Capture: pressed on the button and released over the field, the release still goes to the button. A pointer
# move between two presses keeps the second from being a double click.
start=$(mark)
move 71 71
xdotool mousedown 1
move 190 70
move 195 72
xdotool mouseup 1
wait_for "field:MouseEnter"
expect_in_order "$start" "button:MousePress" "button:MouseRelease" "button:MouseLeave" "field:MouseEnter"

# Focus moves to the field, which takes typed text.
start=$(mark)
move 196 73
xdotool click 1
xdotool type ab
wait_for "field:TextInput b"
expect_in_order "$start" "field:MousePress" "button:FocusOut" "field:FocusIn" "field:TextInput a" "field:TextInput b"

# Tab and shift+Tab walk the layer's tab ring.
start=$(mark)
xdotool key Tab
wait_for "source:FocusIn"
xdotool key shift+Tab
sleep 0.2
expect_in_order "$start" "field:FocusOut" "source:FocusIn" "source:FocusOut" "field:FocusIn"

# Drag from the source to the target.
start=$(mark)
move 70 330
xdotool mousedown 1
move 80 335
move 300 335
move 430 330
move 432 331
xdotool mouseup 1
wait_for "source:DragCompleted dropped"
expect_in_order "$start" "source:DragStart" "target:DragEnter" "target:Drop" "source:DragCompleted dropped"

# Modality "gui": a click outside the dialog reaches only the dialog, and an unhandled key reaches the game.
start=$(mark)
xdotool key F2
wait_for "modal gui"
move 70 70
move 71 70
xdotool click 1
xdotool key x
wait_for "game:x"
expect_in_order "$start" "modal gui" "dialog:MousePress" "game:x"
awk -v start="$start" 'NR > start' "$out" | grep -qxF "button:MousePress" && fail "the button heard a press behind the modal dialog"

# Modality "all": every record is kept from the game.
xdotool key F3
wait_for "modal all"
xdotool key y
xdotool key F4
wait_for "modal off"
grep -qxF "game:y" "$out" && fail "a key reached the game behind a modal dialog of modality all"

xdotool key Escape
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the probe did not end on Escape"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "the probe ended with code $code"
grep -qxF "end" "$out" || fail "the probe did not end its loop"
echo "ok"
