#!/usr/bin/env bash
# Retakes docs/viewer.png: the result viewer after START on samples/scene-part1.bmp and
# samples/scene-part2.bmp, under a virtual X server.
# Usage: scripts/screenshot-viewer.sh [PROGRAM]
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

mkdir -p docs
session="$(mktemp)"
trap 'rm -f "$session"' EXIT

cat >"$session" <<'SESSION'
set -eu
program="$1"; dir="$2"
QT_QPA_PLATFORM=xcb "$program" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Twinseam$' | head -n 1)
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

open_picture "$dir/samples/scene-part1.bmp"
xdotool key Tab
open_picture "$dir/samples/scene-part2.bmp"
# START follows the two path edits in the tab order.
xdotool key Tab Tab Tab space
view=$(timeout 20 xdotool search --sync --onlyvisible --name '^VIEW$' | head -n 1)
sleep 1
import -window "$view" docs/viewer.png
SESSION

xvfb-run -a -s "-screen 0 1024x768x24" sh "$session" "$program" "$PWD"
echo "wrote docs/viewer.png"
