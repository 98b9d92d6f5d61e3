#!/usr/bin/env bash
# Retakes docs/batch-window.png: the window for many captures after joining six captures of
# tests/data/screens/datasheet-table.png, one capture of another page refused, zoomed out to the
# whole composite, under a virtual X server. The captures lie in ~/Pictures of a scratch home.
# Usage: scripts/screenshot-batch.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb-session.sh

require_session "${1:-}" import convert
out="docs/batch-window.png"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir "$home/Pictures"
table=tests/data/screens/datasheet-table.png
n=0
for at in 0+0 476+0 952+0 0+262 476+262 952+262; do
    n=$((n + 1))
    convert "$table" -crop "650x420+$at" +repage -type TrueColor "$home/Pictures/table-$n.png"
done
convert tests/data/screens/disassembly-1.png -crop 500x300+0+0 +repage -type TrueColor \
    "$home/Pictures/listing.png"

HOME="$home" run_session "$out" <<'SESSION'
out="$3"
start_program

# ファイル, its third item.
xdotool key alt
sleep 0.3
xdotool key Down Down Down Return
batch=$(timeout 20 xdotool search --sync --onlyvisible --name '^複数画像の結合$' | head -n 1)
xdotool windowfocus --sync "$batch"
sleep 1
xdotool key space
dlg=$(timeout 20 xdotool search --sync --onlyvisible --name '^結合する画像を選択$' | head -n 1)
xdotool windowfocus --sync "$dlg"
sleep 1
xdotool type --delay 10 "$HOME/Pictures/"
xdotool key Return
sleep 0.5
xdotool type --delay 10 '"table-5.png" "table-2.png" "listing.png" "table-6.png" "table-1.png" "table-4.png" "table-3.png"'
xdotool key Return
sleep 3
# Zoomed out under the mouse until the whole composite fits.
xdotool mousemove --window "$batch" 300 200
xdotool keydown ctrl
for _ in 1 2 3 4 5 6; do
    xdotool click 5
    sleep 0.1
done
xdotool keyup ctrl
xdotool mousemove --window "$batch" 5 5
sleep 1
import -window "$batch" "$out"
SESSION

echo "wrote $out"
