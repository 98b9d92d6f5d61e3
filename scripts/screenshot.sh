#!/usr/bin/env bash
# Retakes docs/main-window.png: the main window with both samples loaded and a range dragged on
# picture 1, under a virtual X server. Usage: scripts/screenshot.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."

program="${1:-build/bin/twinseam}"
if [ ! -x "$program" ]; then
    echo "error: $program not found; build it first (scripts/setup.sh)" >&2
    exit 1
fi
for tool in xvfb-run xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "error: $tool is missing (xvfb, xdotool, imagemagick)" >&2
        exit 1
    fi
done

out="docs/main-window.png"
mkdir -p docs
session="$(mktemp)"
trap 'rm -f "$session"' EXIT

cat >"$session" <<'EOF'
set -eu
program="$1"; out="$2"; dir="$3"
QT_QPA_PLATFORM=xcb "$program" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Twinseam$' | head -n 1)
xdotool windowsize --sync "$win" 640 520
xdotool windowfocus --sync "$win"
sleep 1

# Opens a picture through the file dialog of the focused open button.
open_picture() {
    xdotool key space
    dlg=$(timeout 20 xdotool search --sync --onlyvisible --name 'Open Bitmap File' | head -n 1)
    xdotool windowfocus --sync "$dlg"
    sleep 1
    xdotool type --delay 10 "$1"
    xdotool key Return
    sleep 1
    xdotool windowfocus --sync "$win"
}

# The first tab stop is picture 1's open button; the next one is picture 2's.
open_picture "$dir/samples/scene-part1.bmp"
xdotool key Tab
open_picture "$dir/samples/scene-part2.bmp"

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

xvfb-run -a -s "-screen 0 1024x768x24" bash "$session" "$program" "$out" "$PWD"
echo "Wrote $out"
