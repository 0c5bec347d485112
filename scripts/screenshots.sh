#!/usr/bin/env bash
# Renders the window's main states to PNG against the demo service (run in-process, with the
# tunnel engine played by a double): the splash, home disconnected, connecting and connected, the
# servers tab with its latencies, the side menu open, the Premium tab (paid and guest), the
# notifications, settings (top and bottom), about, support and privacy pages, the closing overlay, the
# maintenance gate, and home connected through a demo engine. Files go to docs/screenshots (or the folder given).
#
#   scripts/screenshots.sh [--renderer adapter|software|both] [--pseudo] [DIR]
#
# --pseudo shows every fixed text pseudo-translated (40 % longer, its letters accented, in
# brackets), to find texts that a longer translation would clip or push over each other.
#
# --renderer chooses how Qt Quick draws: "adapter" is its default path through the graphics
# adapter (OpenGL; Mesa's llvmpipe under the virtual X server), "software" its software renderer,
# which the client picks by itself where the CPU rasterises. "both" renders each into DIR/adapter
# and DIR/software and counts, per picture, the pixels that differ (ImageMagick's compare).
set -euo pipefail
cd "$(dirname "$0")/.."

renderer=""
if [[ "${1:-}" == "--renderer" ]]; then
    renderer="${2:?--renderer takes adapter, software or both}"
    shift 2
fi
pseudo=()
if [[ "${1:-}" == "--pseudo" ]]; then
    pseudo=(--pseudo)
    shift
fi
out="${1:-docs/screenshots}"
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$(nproc)" --target morvane-screenshots

render() { # DIR [adapter|software]
    local dir="$1" env=(env -u QT_QUICK_BACKEND -u QSG_RHI_BACKEND)
    case "${2:-}" in
        adapter) env+=(QSG_RHI_BACKEND=opengl) ;;
        software) env+=(QT_QUICK_BACKEND=software) ;;
        "") env=(env) ;;
        *) echo "unknown renderer: $2 (adapter, software or both)" >&2; exit 2 ;;
    esac
    mkdir -p "$dir"
    local run=("${env[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" ./build/tests/morvane-screenshots --out "$dir" "${pseudo[@]}")
    "${run[@]}"
    "${run[@]}" --gate
    "${run[@]}" --demo-engine
}

if [[ "$renderer" != both ]]; then
    render "$out" "$renderer"
    exit 0
fi

render "$out/adapter" adapter
render "$out/software" software

echo "pixels that differ (of 420x760), adapter path against software renderer:"
for picture in "$out"/adapter/*.png; do
    name="$(basename "$picture")"
    # A fuzz of 8 % leaves out the antialiasing of edges, which the two paths do differently.
    differ="$(compare -metric AE -fuzz 8% "$picture" "$out/software/$name" "$out/diff-$name" 2>&1 || true)"
    printf '  %-28s %s\n' "$name" "$differ"
done
