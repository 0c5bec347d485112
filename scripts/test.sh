#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (on a private session bus with an unlocked
# secret service, under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "$(nproc)"

export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
dbus-run-session -- bash scripts/with-secret-service.sh \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset default "$@"

# The whole suite also checks the Debian package: built, installed, run and removed.
if [ $# -eq 0 ]; then
  bash scripts/check-package.sh
fi
