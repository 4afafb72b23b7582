#!/usr/bin/env bash
# The program starts, logs its options, makes and mounts its user folder and ends with code 0.
# Usage: dravik_starts.sh <program> <scratch folder>
set -u
program=$1
userdir="$2/My Games"
rm -rf "$2"

out=$("$program" -debug "-userdir=$userdir" -taskthreads=4 2>&1)
code=$?
echo "$out"
[ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }
echo "$out" | grep -qF "Command line: --debug --taskthreads=\"4\" --userdir=\"$userdir\"" || { echo "options not logged"; exit 1; }
[ -d "$userdir" ] || { echo "user folder not made"; exit 1; }

# A user folder that can never be made ends the program with its message and a non-zero code.
touch "$2/plain file"
out=$("$program" "-userdir=$2/plain file/below" 2>&1)
code=$?
echo "$out"
[ "$code" -ne 0 ] || { echo "a bad user folder was accepted"; exit 1; }
echo "$out" | grep -qF "Could not create or read directory" || { echo "no message for the bad user folder"; exit 1; }
echo "ok"
