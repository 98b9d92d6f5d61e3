#!/bin/bash
# Makes the capture sets in this folder from real programs under Xvfb: a terminal running less,
# a web browser on a local page, a GTK text editor and an image viewer panning a large picture,
# bare and under openbox. Each set's truth is one grab of a very tall window (or, for the image
# viewer, the picture itself); positions.txt says where each capture's top-left pixel lies in
# it. Needs Xvfb, openbox, xdotool, ImageMagick, xterm, chromium, mousepad, feh and python3.
#
#   tests/data/captures/make-captures.sh [DISPLAY_BASE]   (default 57: uses :57 to :60)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
base=${1:-57}
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

bare=$base; wm=$((base + 1)); tall=$((base + 2)); tallwm=$((base + 3))
display() {  # NUMBER GEOMETRY WITH_OPENBOX
    Xvfb ":$1" -screen 0 "$2x24" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    if [ "$3" = 1 ]; then
        DISPLAY=":$1" openbox >/dev/null 2>&1 &
        pids+=($!)
        sleep 1
    fi
}
display $bare 1280x1024 0
display $wm 1280x1024 1
display $tall 1280x6000 0
display $tallwm 1280x6000 1

window() {  # CLASS_OR_NAME: the newest visible window of that class, or else of that name
    local w=""
    for _ in $(seq 60); do
        w=$(xdotool search --onlyvisible --class "$1" 2>/dev/null | tail -1 || true)
        [ -z "$w" ] && w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.5
    done
    echo "no window $1" >&2
    exit 1
}

# keys and wheel turns, one capture after each step; "wheel" turns down, "hover X,Y" moves the
# mouse onto a link.
capture_steps() {  # WINDOW OUTDIR IMPORT_FLAGS STEP...
    local wid=$1 out=$2 flags=$3
    shift 3
    mkdir -p "$out"
    local i=0
    for step in "$@"; do
        for k in $step; do
            case $k in
                wheel) xdotool click 5; sleep 0.3 ;;
                hover=*) xdotool mousemove --window "$wid" $(echo "${k#hover=}" | tr , " ") ;;
                *) xdotool key "$k"; sleep 0.05 ;;
            esac
        done
        sleep 1
        import $flags -window "$wid" "$out/cap$i.png"
        i=$((i + 1))
    done
}

# The terminal: less on a text, scrolled by half pages and lines; a page taken twice.
xterm_set() {  # DISPLAY OUTDIR FLAGS TEXT STEP...
    local d=$1 out=$2 flags=$3 text=$4
    shift 4
    DISPLAY=:$d xterm -geometry 80x24+10+10 -fa Monospace -fs 9 -e less "$text" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    local wid
    wid=$(DISPLAY=:$d window xterm)
    DISPLAY=:$d xdotool windowfocus --sync "$wid" 2>/dev/null || true
    DISPLAY=:$d capture_steps "$wid" "$out" "$flags" "$@"
    kill $pid
}
xterm_truth() {  # TEXT OUT
    DISPLAY=:$tall xterm -geometry 80x380+0+0 -fa Monospace -fs 9 -e less "$1" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    DISPLAY=:$tall import -window "$(DISPLAY=:$tall window xterm)" "$2"
    kill $pid
}
gpl=/usr/share/common-licenses/GPL-3
xterm_set $bare "$work/xterm-less" "" $gpl "" "d" "5 j" "d" "" "2 0 j"
xterm_set $wm "$work/xterm-openbox" "-frame" $gpl "" "d" "j" "1 5 j"
xterm_truth $gpl "$work/xterm.truth.png"
# A page whose one line of overlap is blank, and a text of one line repeated.
{ for n in $(seq 22); do echo "line $n of a text whose twenty-third line is blank"; done; echo
  for n in $(seq 24 80); do echo "line $n, after the blank one"; done; } >"$work/blank-line.txt"
xterm_set $bare "$work/refuse-blank-row" "" "$work/blank-line.txt" "" "2 2 j"
for n in $(seq 200); do echo "the same words on every line of this text"; done >"$work/same.txt"
xterm_set $bare "$work/refuse-repetitive" "" "$work/same.txt" "" "d"

# The browser on a local manual: whole windows, with a hovered link and its address bubble.
chromium_run() {  # DISPLAY HEIGHT
    local prof
    prof=$(mktemp -d -p "$work")
    DISPLAY=:$1 chromium --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
        --user-data-dir="$prof" --window-position=0,0 --window-size=760,$2 \
        "file:///usr/share/doc/bzip2/manual.html" >/dev/null 2>&1 &
    chromium_pid=$!
    chromium_wid=$(DISPLAY=:$1 window chromium)
    sleep 5
    DISPLAY=:$1 xdotool windowfocus --sync "$chromium_wid" 2>/dev/null || true
    DISPLAY=:$1 xdotool mousemove --window "$chromium_wid" 700 300
    sleep 0.5
}
chromium_run $wm 560
DISPLAY=:$wm capture_steps "$chromium_wid" "$work/chromium-window" "" \
    "" "Down Down Down" "Page_Down" "wheel" "hover=60,480" "wheel wheel"
kill $chromium_pid
sleep 1
chromium_run $tallwm 5900
DISPLAY=:$tallwm import -window "$chromium_wid" "$work/chromium.truth.png"
kill $chromium_pid
sleep 1

# The GTK editor: the caret moves with Page_Down; overlay scrollbars show after each scroll.
mousepad_run() {  # DISPLAY HEIGHT
    NO_AT_BRIDGE=1 DISPLAY=:$1 dbus-run-session mousepad $gpl >/dev/null 2>&1 &
    mousepad_pid=$!
    mousepad_wid=$(DISPLAY=:$1 window mousepad)
    sleep 2
    DISPLAY=:$1 xdotool windowsize "$mousepad_wid" 620 $2 windowmove "$mousepad_wid" 0 0
    sleep 1.5
    DISPLAY=:$1 xdotool windowfocus --sync "$mousepad_wid" 2>/dev/null || true
    DISPLAY=:$1 xdotool mousemove --window "$mousepad_wid" 300 200
    sleep 0.5
}
# Ends the editor itself, so that its session bus ends with it.
mousepad_stop() {
    kill "$(pgrep -P "$mousepad_pid" mousepad)" 2>/dev/null || kill "$mousepad_pid"
    wait "$mousepad_pid" 2>/dev/null || true
}
mousepad_run $bare 440
DISPLAY=:$bare capture_steps "$mousepad_wid" "$work/mousepad" "" \
    "" "Page_Down" "wheel" "Down Down Down Down" "wheel wheel"
mousepad_stop
sleep 1
mousepad_run $tall 5900
DISPLAY=:$tall import -window "$mousepad_wid" "$work/mousepad.truth.png"
mousepad_stop

# The image viewer under openbox, panning a large picture right, down, left and down.
screens="$here/../screens"
convert "$screens/disassembly-1.png" -crop 800x600+0+0 +repage \
    "$screens/settings-page-1.png" -crop 800x600+600+100 +repage +append "$work/row1.png"
convert "$screens/datasheet-table.png" -crop 800x600+400+0 +repage \
    "$screens/disassembly-2.png" -crop 800x600+300+200 +repage +append "$work/row2.png"
convert "$work/row1.png" "$work/row2.png" -append "$work/feh.truth.png"
DISPLAY=:$wm feh -g 560x420+0+0 --title feh-pan "$work/feh.truth.png" >/dev/null 2>&1 &
feh_pid=$!
wid=$(DISPLAY=:$wm window feh-pan)
sleep 1
DISPLAY=:$wm xdotool windowfocus --sync "$wid" 2>/dev/null || true
r() { local s=""; for _ in $(seq "$2"); do s="$s $1"; done; echo "$s"; }
DISPLAY=:$wm capture_steps "$wid" "$work/feh-openbox" "-frame" "" "$(r ctrl+Right 10)" \
    "$(r ctrl+Down 9)" "$(r ctrl+Left 12)" "$(r ctrl+Down 5) $(r ctrl+Right 4)"
kill $feh_pid

# Where each capture lies in its truth, and the sets copied here.
for set in xterm-less:xterm xterm-openbox:xterm chromium-window:chromium mousepad:mousepad \
    feh-openbox:feh refuse-blank-row: refuse-repetitive:; do
    name=${set%%:*}
    truth=${set#*:}
    rm -rf "${here:?}/$name"
    mkdir -p "$here/$name"
    cp "$work/$name"/cap*.png "$here/$name/"
    if [ -n "$truth" ]; then
        python3 "$here/truth_positions.py" "$work/$truth.truth.png" "$here/$name" "$here/$name"/cap*.png \
            >"$here/$name/positions.txt"
    fi
done
