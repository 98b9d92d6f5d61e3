#!/usr/bin/env bash
# Retakes docs/viewer.png: the result viewer after START on samples/scene-part1.bmp and
# samples/scene-part2.bmp, under a virtual X server.
# Usage: scripts/screenshot-viewer.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb-session.sh

require_session "${1:-}" import

PRIVATE_HOME=1 run_session <<'SESSION'
start_program

open_picture "$pictures/scene-part1.bmp"
xdotool key Tab
open_picture "$pictures/scene-part2.bmp"
# START follows the two path edits in the tab order.
xdotool key Tab Tab Tab space
view=$(timeout 20 xdotool search --sync --onlyvisible --name '^VIEW$' | head -n 1)
sleep 1
import -window "$view" docs/viewer.png
SESSION

echo "wrote docs/viewer.png"
