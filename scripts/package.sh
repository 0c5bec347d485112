#!/usr/bin/env bash
# Builds the client and its Debian package: build/package/morvane-vpn_<version>_<arch>.deb.
# Install it with: sudo apt-get install ./build/package/morvane-vpn_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)" --target morvane-vpn morvane-vpn-service
rm -rf build/package
(cd build && cpack -B package >/dev/null)
ls build/package/*.deb
