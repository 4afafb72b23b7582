#!/usr/bin/env bash
# A program that crashes after its start-up (here it is sent SIGSEGV, as a fault would raise it) leaves a complete
# crash folder under crashes/ in its user folder, with the passwords of its command line masked, and starts the
# crash-report program (a stand-in here, named by the option morvel_dir) with the folder and the upload address.
# Usage: dravik_crashes.sh <program> <scratch folder>
set -u
program=$1
scratch=$2
userdir="$scratch/My Games"
morvel="$scratch/morvel"
rm -rf "$scratch"
mkdir -p "$scratch" "$morvel/binaries"
export SDL_VIDEODRIVER=dummy

output_file="$scratch/out.txt"
# shellcheck source=program_test_lib.sh
. "$(dirname "$0")/program_test_lib.sh"

# The stand-in reporter writes its arguments, one a line, beside its folder.
cat >"$morvel/binaries/Morvel" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" > "$(dirname "$0")/../arguments.txt"
EOF
chmod +x "$morvel/binaries/Morvel"

start_program -nographics "-userdir=$userdir" "-morvel_dir=$morvel" -taskthreads=2 +password -hunter2
kill -SEGV "$pid"
wait_for_end "its crash"
[ "$code" -eq 139 ] || fail "exit code $code: the program did not end by its crash signal"

folders=("$userdir"/crashes/dravik_*)
[ "${#folders[@]}" -eq 1 ] && [ -d "${folders[0]}" ] || fail "not exactly one crash folder: ${folders[*]}"
folder=${folders[0]}
[[ "$(basename "$folder")" =~ ^dravik_[0-9]{8}_[0-9]{6}$ ]] || fail "crash folder name $(basename "$folder")"
ls -lR "$folder"

for file in exception.txt minidump.dmp meta.yml logs/debug.log qel_settings.txt; do
  [ -s "$folder/$file" ] || fail "no $file in the crash folder"
done
# Copied as they were: these logs may still be empty.
for file in logs/error.log logs/system.log; do
  [ -f "$folder/$file" ] || fail "no $file in the crash folder"
done
grep -qF "Application: Dravik " "$folder/exception.txt" || fail "exception.txt without the application"
grep -qF "Unhandled Exception 0000000B (SIGSEGV)" "$folder/exception.txt" || fail "exception.txt without the signal"
grep -qF "Stack Trace: " "$folder/exception.txt" || fail "exception.txt without the stack"
grep -qF "Registers:" "$folder/minidump.dmp" || fail "minidump.dmp without registers"
grep -qF "AppName: Dravik " "$folder/meta.yml" || fail "meta.yml without the application"
grep -qF "LaunchArguments: " "$folder/meta.yml" || fail "meta.yml without the launch arguments"
grep -qF -- "--password=" "$folder/meta.yml" || fail "meta.yml does not name the password option"
! grep -rqF "hunter2" "$folder" || fail "a password reached the crash folder"
[ ! -e "$folder/screenshot.bmp" ] || fail "a screenshot without a window"

[ -f "$morvel/arguments.txt" ] || fail "the reporter was not started"
expected=$(printf '%s\n%s' "-crashdir=${folder%/}" "-uploadurl=http://127.0.0.1:8642/crashes/dravik")
[ "$(cat "$morvel/arguments.txt")" = "$expected" ] ||
  fail "reporter arguments: $(cat "$morvel/arguments.txt"), expected: $expected"
echo "ok"
