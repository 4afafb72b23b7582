#!/usr/bin/env bash
# The program starts, logs its options, makes and mounts its user folder, writes its settings file and its log
# files (under logs/) there, starts the game application and idles in the front end until the operating system asks
# it to quit (SIGTERM, SIGINT), then ends with code 0.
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

# The game application: the game's four log files under the given prefix and postfix, the build's identity from the
# repository's history, the start-up phases in their order, the front end reached and SIGTERM ending with code 0.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$userdir"
start_program -nographics -logprefix=a_ -logpostfix=_b "-userdir=$userdir"
kill -TERM "$pid"
wait_for_end "SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM with the game application"
for log in ai war combat scripted_tests game error debug system; do
  [ -f "$userdir/logs/a_${log}_b.log" ] || fail "no logs/a_${log}_b.log in the user folder"
done
if head_hash=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null); then
  grep -qF "long hash: $head_hash" "$userdir/logs/a_system_b.log" || fail "the identity lines do not name $head_hash"
  grep -qF "Exe Git Version: " "$userdir/logs/a_system_b.log" || fail "no build identity in the system log"
  grep -qF "game_hash_long: $head_hash" "$userdir/logs/a_code_revisions_b.log" || fail "no revision record of the game"
else
  echo "the source is not a git checkout: the revision check is skipped"
fi
grep -qF "Build Type: Release" "$userdir/logs/a_system_b.log" || fail "no build type line"
previous=0
for phase in "Init Game Application..." "Total time Localization Setup: " "Total time Marrun - Script System: " \
  "Total time Session - Init: " "Total time pre gfx - databases: " "Init Game..." "Init Game Done" \
  "Init Game Application Done"; do
  line=$(grep -nF -- "$phase" "$output_file" | head -1 | cut -d: -f1)
  [ -n "$line" ] || fail "no phase line \"$phase\""
  [ "$line" -gt "$previous" ] || fail "the phase line \"$phase\" comes out of order"
  previous=$line
done
! grep -qF "Failed to initialize database" "$output_file" || fail "a database of the lists never got ready"
grep -qF "defines loaded" "$userdir/logs/a_game_b.log" || fail "the defines were not read"

# In debug mode the identity of the content is logged: the shipped data verifies, changed data does not. The changed
# data is a copy of the program's folder whose game data differs in one file.
rm -rf "$userdir"
start_program -nographics -debug_mode "-userdir=$userdir"
kill -TERM "$pid"
wait_for_end "SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code in debug mode"
grep -qF "VERSION:  1.0.3" "$userdir/logs/debug.log" || fail "no version line in debug mode"
grep -qF "verify:   1" "$userdir/logs/debug.log" || fail "the shipped data does not verify"

program_dir=$(cd "$(dirname "$program")/.." && pwd)
copy="$scratch/copy"
mkdir -p "$copy/bin"
ln "$program" "$copy/bin/dravik" 2>/dev/null || cp "$program" "$copy/bin/dravik"
cp -rL "$program_dir/game" "$copy/game"
ln -s "$(readlink -f "$program_dir/marrun")" "$copy/marrun"
ln -s "$(readlink -f "$program_dir/kestrom")" "$copy/kestrom"
echo "# changed" >>"$copy/game/common/defines/game.txt"
rm -rf "$userdir"
program="$copy/bin/dravik" start_program -nographics -debug_mode "-userdir=$userdir"
kill -TERM "$pid"
wait_for_end "SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code with changed data"
grep -qF "verify:   0" "$userdir/logs/debug.log" || fail "changed data verifies"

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
