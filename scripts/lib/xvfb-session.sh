# Shared by the screenshot scripts: the checks before a session, running it under a virtual X
# server, and the steps every session starts with. Sourced, both by the scripts and by the session.

# Sets program to $1 (build/bin/twinseam by default) and stops unless it and the tools exist:
# a virtual X server, xdotool, and the tools named after the program.
require_session() {
    program="${1:-build/bin/twinseam}"
    shift || true
    if [ ! -x "$program" ]; then
        echo "error: $program not found; build it first (scripts/setup.sh)" >&2
        exit 1
    fi
    for tool in xvfb-run xdotool "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "error: $tool is missing (Debian packages xvfb, xdotool, imagemagick for import)" >&2
            exit 1
        fi
    done
    mkdir -p docs
}

# Runs the session script read from standard input with bash under a 1024x768 virtual X server,
# as `session PROGRAM REPO ARGS...`. The session starts with set -eu, program and dir (REPO) set
# and this file sourced; ARGS stay in $3 and on. With TWINSEAM_DESKTOP=openbox the openbox
# window manager frames the windows, as on a desktop.
#
# The samples lie in $pictures. With PRIVATE_HOME=1 that is /home/user/Pictures, in a home of
# the session's own that only it sees (a private mount namespace, through unshare), so that the
# path edits show a user's folder rather than this checkout's. Where unshare is not allowed, or
# the checkout lies under /home itself, a temporary home is used, and the screenshots show its
# path. Otherwise $pictures is the checkout's samples folder.
run_session() {
    session="$(mktemp)"
    trap 'rm -f "$session"' EXIT
    local private="${PRIVATE_HOME:-}"
    {
        printf '%s\n' 'set -eu' 'program="$1"; dir="$2"' '. "$dir/scripts/lib/xvfb-session.sh"'
        if [ "$private" = 1 ]; then
            printf '%s\n' 'pictures="$HOME/Pictures"' 'mkdir -p "$pictures"'
            printf '%s\n' 'cp "$dir"/samples/scene-part*.bmp "$pictures/"'
        else
            printf '%s\n' 'pictures="$dir/samples"'
        fi
        if [ "${TWINSEAM_DESKTOP:-}" = openbox ]; then
            printf '%s\n' 'start_window_manager'
        fi
        cat
    } >"$session"
    local xvfb=(xvfb-run -a -s "-screen 0 1024x768x24" bash "$session" "$program" "$PWD" "$@")
    if [ "$private" != 1 ]; then
        "${xvfb[@]}"
        return
    fi
    local full
    full="$(cd "$(dirname "$program")" && pwd)"
    # The private home hides /home, so this checkout and the program must lie elsewhere.
    if [[ "$PWD/" != /home/* && "$full/" != /home/* ]] && unshare -rm true 2>/dev/null; then
        unshare -rm bash -c 'mount -t tmpfs tmpfs /home && mkdir -p /home/user &&
            HOME=/home/user exec "$@"' session "${xvfb[@]}"
    else
        echo "note: no private home here; the screenshots show a temporary folder" >&2
        home="$(mktemp -d)"
        trap 'rm -f "$session"; rm -rf "$home"' EXIT
        HOME="$home" "${xvfb[@]}"
    fi
}

# In the session: starts openbox and waits until it manages the screen.
start_window_manager() {
    for tool in openbox wmctrl; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "error: $tool is missing (scripts/setup.sh installs it)" >&2
            exit 1
        fi
    done
    openbox --sm-disable >/dev/null 2>&1 &
    for _ in $(seq 100); do
        wmctrl -m >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "error: openbox did not start" >&2
    exit 1
}

# In the session: starts the program, which is ended when the session ends, and gives its main
# window, in win, the keyboard; with WIDTH HEIGHT, resizes the window first.
start_program() {
    QT_QPA_PLATFORM=xcb "$program" & app=$!
    trap 'kill $app 2>/dev/null || true' EXIT
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Twinseam$' | head -n 1)
    if [ $# -eq 2 ]; then
        xdotool windowsize --sync "$win" "$1" "$2"
    fi
    xdotool windowfocus --sync "$win"
    sleep 1
}

# In the session: opens a picture through the file dialog of the focused open button.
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
