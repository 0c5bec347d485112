#!/usr/bin/env bash
# Renders the window's main states to PNG against the demo service (run in-process, with the
# tunnel engine played by a double): the splash, home disconnected, connecting and connected, the
# servers tab with its latencies, the side menu open, the Premium tab (paid and guest), the
# notifications, settings (top and bottom), about, support and privacy pages, the closing overlay, and the
# maintenance gate. Files go to docs/screenshots (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:-docs/screenshots}"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)" --target morvane-screenshots

mkdir -p "$out"
run() { xvfb-run -a -s "-screen 0 1280x1024x24" ./build/tests/morvane-screenshots --out "$out" "$@"; }
run
run --gate
