#!/usr/bin/env bash
# Measures the GUI's START on a pair of large pictures under a virtual X server: the time from
# pressing START until the viewer is open and the program idle, and the program's peak memory.
# The pictures are SIZE x SIZE, cut from one random scene SIZE/8 rows apart, so the search finds
# one offset, (0, SIZE/8).
# Usage: scripts/bench-start.sh [SIZE] [PROGRAM]      (SIZE 8192 and build/bin/twinseam by default)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/xvfb-session.sh

size="${1:-8192}"
require_session "${2:-}"
command -v python3 >/dev/null 2>&1 || { echo "error: python3 is needed to write the pictures" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Two 24-bit BMP files of one random scene, picture 2 starting SIZE/8 rows below picture 1.
python3 - "$size" "$work" <<'PY'
import os, struct, sys
size, work = int(sys.argv[1]), sys.argv[2]
shift = size // 8
row = size * 3
pad = (4 - row % 4) % 4
scene = os.urandom(row * (size + shift))
for name, top in (("one.bmp", 0), ("two.bmp", shift)):
    data = (row + pad) * size
    with open(os.path.join(work, name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + data, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, data, 2835, 2835, 0, 0))
        for y in range(top + size - 1, top - 1, -1):  # bottom row first
            f.write(scene[y * row:(y + 1) * row] + b"\0" * pad)
PY

run_session "$work" <<'SESSION'
work="$3"
# The program runs under /usr/bin/time, which reports its peak memory when it ends.
/usr/bin/time -v -o "$work/time.log" env QT_QPA_PLATFORM=xcb "$program" & timer=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Twinseam$' | head -n 1)
app=$(pgrep -P "$timer" | head -n 1)
xdotool windowfocus --sync "$win"
sleep 1
open_picture "$work/one.bmp"
xdotool key Tab
open_picture "$work/two.bmp"
# The program's CPU time in clock ticks: it stops growing once the program waits for input.
ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
sleep 2
xdotool key Tab Tab Tab
start=$(date +%s.%N)
xdotool key space
last=$(ticks); changed=$(date +%s.%N); still=0
while [ "$still" -lt 10 ]; do
    sleep 0.02
    now=$(ticks)
    if [ "$now" != "$last" ] || ! xdotool search --onlyvisible --name '^VIEW$' >/dev/null; then
        last=$now; changed=$(date +%s.%N); still=0
    else
        still=$((still + 1))
    fi
done
echo "START to the viewer: $(echo "$changed - $start" | bc -l | xargs printf '%.2f') s"
xdotool windowfocus --sync "$win"
xdotool key Escape
wait "$timer" || true
awk -F': ' '/Maximum resident set size/ { printf "peak memory: %.2f GB\n", $2 / 1048576 }' "$work/time.log"
SESSION
