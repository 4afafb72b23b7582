#!/usr/bin/env bash
# Every module of the build reaches the program whole: each external function a module's library defines is
# defined in the program too. A module linked as a plain archive (or not at all) would lose the objects nothing
# names, and with them the static registrations (log categories, console commands, settings, defines) they hold.
# Usage: program_links_modules.sh <program> <module library>...
set -u
program=$1
shift
program_symbols=$(nm --defined-only "$program" | awk '$2 == "T" { print $3 }' | sort -u)
missing=0
for library in "$@"; do
  module=$(basename "$library")
  lost=$(comm -23 <(nm --defined-only "$library" 2>/dev/null | awk '$2 == "T" { print $3 }' | sort -u) \
                  <(echo "$program_symbols"))
  if [ -n "$lost" ]; then
    echo "$module is not linked whole into the program; for example: $(echo "$lost" | head -3 | tr '\n' ' ')"
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "ok"
exit "$missing"
