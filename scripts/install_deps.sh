#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Dravik need, when they are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libsdl2-dev libphysfs-dev libfreeimage-dev zlib1g-dev libbz2-dev libcurl4-openssl-dev
  libfreetype-dev libglew-dev libcjson-dev libboost-dev libeigen3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libtbb-dev liblua5.4-dev libabsl-dev
  glslang-tools
  libx11-dev libgl1-mesa-dri
  zip unzip xvfb xauth xdotool strace clang-format imagemagick
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing and need root to install: ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
log=$(mktemp)
if ! apt-get install -y -q --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  exit 1
fi
rm -f "$log"
