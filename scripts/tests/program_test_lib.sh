# Steps shared by the tests that run the real program. The caller sets program (the program's path) and
# output_file (where its standard output and error go), then sources this file.

fail() {
  echo "$1"
  exit 1
}

# Starts the program in the background with the given arguments and waits (bounded) until it reports its start-up
# done. Sets pid.
start_program() {
  "$program" "$@" >"$output_file" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -qF "Total startup duration" "$output_file" && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$output_file"; fail "the program ended during its start-up"; }
    sleep 0.1
  done
  kill -KILL "$pid"
  cat "$output_file"
  fail "the program did not finish its start-up within 60 s"
}

# Waits (bounded) for the started program to end after what the argument names; sets code and shows the output.
wait_for_end() {
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    cat "$output_file"
    fail "the program did not end within 60 s of $1"
  fi
  wait "$pid"
  code=$?
  cat "$output_file"
}

# Runs the calling script (its path and arguments given) again inside a private X server, with a fresh scratch
# folder; ends with 77 (skipped) when xvfb-run is not installed. Returns at once when already inside.
run_inside_xvfb() {
  [ "${DRAVIK_INSIDE_XVFB:-}" = "1" ] && return 0
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed; skipped"
    exit 77
  fi
  rm -rf "$scratch"
  mkdir -p "$scratch"
  # 24-bit colour: the software OpenGL has no visual for xvfb-run's default depth.
  DRAVIK_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$@"
}
