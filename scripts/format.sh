#!/usr/bin/env bash
# Formats C++ sources with clang-format 14 and the project's .clang-format.
#   scripts/format.sh           formats the sources changed against HEAD (and new ones)
#   scripts/format.sh --all     formats every tracked source
#   scripts/format.sh --check   changes nothing; lists the tracked sources whose layout differs, exits 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "clang-format is not installed (scripts/install_deps.sh installs it)" >&2
  exit 1
fi

is_source() { case "$1" in *.cpp|*.h|*.c|*.hpp) return 0 ;; *) return 1 ;; esac; }

mode=${1:-changed}
files=()
case "$mode" in
  --all|--check)
    while IFS= read -r f; do is_source "$f" && files+=("$f"); done < <(git ls-files | sort -u)
    ;;
  changed)
    while IFS= read -r f; do
      [ -f "$f" ] && is_source "$f" && files+=("$f")
    done < <( { git diff --name-only HEAD; git ls-files --others --exclude-standard; } | sort -u)
    ;;
  *)
    echo "usage: scripts/format.sh [--all|--check]" >&2
    exit 2
    ;;
esac
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$mode" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
      bad+=("$f")
    fi
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "These sources differ from their formatted form (run scripts/format.sh):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  exit 0
fi

printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 "$formatter" --style=file -i
