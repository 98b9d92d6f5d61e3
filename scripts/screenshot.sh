#!/usr/bin/env bash
# Retakes docs/main-window.png: the main window with both samples loaded and a range dragged on
# picture 1, under a virtual X server. Usage: scripts/screenshot.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb-session.sh

require_session "${1:-}" import
out="docs/main-window.png"

PRIVATE_HOME=1 run_session "$out" <<'EOF'
out="$3"
start_program 640 520

# The first tab stop is picture 1's open button; the next one is picture 2's.
open_picture "$pictures/scene-part1.bmp"
xdotool key Tab
open_picture "$pictures/scene-part2.bmp"

# Drag a range on pane 1 (window coordinates; the pane starts 10 pixels below the menu bar).
xdotool mousemove --window "$win" 60 70 mousedown 1
for step in 1 2 3 4 5; do
    xdotool mousemove --window "$win" $((60 + step * 20)) $((70 + step * 14))
    sleep 0.1
done
xdotool mouseup 1
sleep 1
import -window "$win" "$out"
EOF

echo "Wrote $out"
