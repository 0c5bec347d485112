#!/usr/bin/env bash
# Installs the Debian 12 packages of the Windows build: the MinGW-w64 cross compiler, the host Qt
# tools, Wine to run the tests and the program, NSIS for the installer, the font the offscreen
# platform reads under Wine, and what the SDK archive and recipe, the icon and the installer check
# need. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-shader-baker qt6-shadertools-dev qt6-tools-dev qt6-l10n-tools
  nlohmann-json3-dev libwine-dev
  wine wine64 nsis zip icoutils librsvg2-bin xvfb xauth x11-apps imagemagick
  cmake ninja-build ccache dpkg-dev patch xz-utils xdotool fonts-dejavu-core
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# `apt-get source` needs the source side of the archive beside the binary one.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/morvane-deb-src.sources >/dev/null
    updated=no
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})) || [ "${updated:-}" = no ]; then
  $sudo apt-get update -qq
fi
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
