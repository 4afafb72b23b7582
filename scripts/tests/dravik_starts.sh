#!/usr/bin/env bash
# The program starts, logs its options, makes and mounts its user folder, writes its settings file and its log
# files (under logs/) there, runs its frames until the operating system asks it to quit (SIGTERM, SIGINT) and
# then ends with code 0.
# Usage: dravik_starts.sh <program> <scratch folder>
set -u
program=$1
scratch=$2
userdir="$scratch/My Games"
rm -rf "$scratch"
mkdir -p "$scratch"
# No display here: SDL's dummy video driver, whatever the machine has.
export SDL_VIDEODRIVER=dummy

output_file="$scratch/out.txt"
# shellcheck source=program_test_lib.sh
. "$(dirname "$0")/program_test_lib.sh"

for signal in TERM INT; do
  rm -rf "$userdir"
  start_program -nographics -debug "-userdir=$userdir" -taskthreads=4 +password -hunter2
  kill "-$signal" "$pid"
  wait_for_end "SIG$signal"
  [ "$code" -eq 0 ] || fail "exit code $code after SIG$signal"
  grep -qF "Command line: --debug --nographics --password=" "$scratch/out.txt" ||
    fail "options not logged"
  grep -qF -- "--taskthreads=\"4\" --userdir=\"$userdir\"" "$scratch/out.txt" || fail "options not logged"
  ! grep -qF "hunter2" "$scratch/out.txt" || fail "a password reached the log"
  grep -qF "Quit: Quit event from os" "$scratch/out.txt" || fail "SIG$signal did not quit through the handshake"
  [ -d "$userdir" ] || fail "user folder not made"
  [ -f "$userdir/qel_settings.txt" ] || fail "no settings file in the user folder"
  for log in game error debug ai; do
    [ -f "$userdir/logs/$log.log" ] || fail "no logs/$log.log in the user folder"
  done
  grep -qF "Total startup duration" "$userdir/logs/debug.log" || fail "debug lines did not reach logs/debug.log"
  grep -qF '"event":"startup_timer","variant":"","fields":{"variant":"","build_type":"release","total_duration":' \
    "$userdir/logs/telemetry.log" || fail "no startup_timer event in logs/telemetry.log"
done

# A user folder that can never be made ends the program with its message and a non-zero code.
touch "$scratch/plain file"
out=$("$program" -nographics "-userdir=$scratch/plain file/below" 2>&1)
code=$?
echo "$out"
[ "$code" -ne 0 ] || fail "a bad user folder was accepted"
echo "$out" | grep -qF "Could not create or read directory" || fail "no message for the bad user folder"

# With graphics on a video driver that cannot draw, the program says so and ends with a non-zero code.
out=$("$program" "-userdir=$userdir" 2>&1)
code=$?
echo "$out"
[ "$code" -ne 0 ] || fail "a failed render back end was accepted"
echo "$out" | grep -qF "Failed creating render backend." || fail "no message for the failed render back end"
echo "ok"
