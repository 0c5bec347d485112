#!/usr/bin/env bash
# Builds the Windows program and its installer with CPack's NSIS generator:
#   build-windows/MorvaneVPN-<version>-win64.exe   installs into "Program Files\Morvane VPN"
#   build-windows/MorvaneVPN-<version>-win64.zip   the same files, portable
# Needs the SDK of build-sdk.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/windows/sdk.sh
require_windows_sdk
bash scripts/windows/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)" --target morvane-vpn morvane-vpn-cli morvane-vpn-service
rm -f build-windows/MorvaneVPN-*-win64.exe build-windows/MorvaneVPN-*-win64.zip
(cd build-windows && cpack >/dev/null)
ls build-windows/MorvaneVPN-*-win64.exe build-windows/MorvaneVPN-*-win64.zip
