#!/usr/bin/env bash
# Retakes docs/match-settings.png and docs/render-settings.png: both settings dialogs opened from
# the main menu with the samples loaded, under a virtual X server.
# Usage: scripts/screenshot-settings.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb-session.sh

require_session "${1:-}" import

PRIVATE_HOME=1 run_session <<'SESSION'
start_program

# Runs item $1 (1 or 2) of the menu "設定" and waits for the dialog titled $2.
open_settings() {
    xdotool windowfocus --sync "$win"
    xdotool key alt
    sleep 0.5
    xdotool key Right
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return
    timeout 20 xdotool search --sync --onlyvisible --name "$2" | head -n 1
}

open_picture "$pictures/scene-part1.bmp"
xdotool key Tab
open_picture "$pictures/scene-part2.bmp"

# Match settings: the exclusion colour switched on (its box is the first tab stop) and taken
# from picture 1's top-left pixel, so that the swatch shows it.
dlg=$(open_settings 1 '一致判定の設定')
xdotool windowfocus --sync "$dlg"
sleep 1
xdotool key space
sleep 0.5
# "画像①の（0 , 0）" sits at 124, 21 (33 x 35 dialog units); its middle in pixels.
xdotool mousemove --window "$dlg" 245 62 click 1
sleep 1
import -window "$dlg" docs/match-settings.png
xdotool key Escape
sleep 1

dlg=$(open_settings 2 '画像化の設定')
xdotool windowfocus --sync "$dlg"
sleep 1
import -window "$dlg" docs/render-settings.png
xdotool key Escape
sleep 0.5
SESSION

echo "Wrote docs/match-settings.png and docs/render-settings.png"
