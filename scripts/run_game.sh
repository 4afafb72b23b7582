#!/usr/bin/env bash
# Installs what is missing, builds Dravik in Release and runs it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=OFF
cmake --build build/release --target dravik --parallel

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: run without graphics.
  args=(-nographics "${args[@]}")
fi
exec ./build/release/dist/bin/dravik "${args[@]}"
