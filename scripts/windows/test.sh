#!/usr/bin/env bash
# Builds the Windows build (preset "windows", build-windows/) and runs its suite under Wine, in a
# private Wine prefix, headless: the offscreen platform, and a virtual X server for Wine itself.
# Arguments go to ctest. Needs the SDK of build-sdk.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/windows/sdk.sh
require_windows_sdk
bash scripts/windows/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows "$@" || status=$?
# The Wine server of the test prefix, and anything a failed test left running in it.
WINEPREFIX="${MORVANE_WINEPREFIX:-$PWD/build-windows/wine-prefix}" wineserver -k 2>/dev/null || true
exit $status
