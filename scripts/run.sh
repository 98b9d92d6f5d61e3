#!/usr/bin/env bash
# Builds Twinseam and starts it. Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh dev

if [ -x build/bin/twinseam ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "Twinseam needs a desktop: no display found. Run it under a virtual one with: xvfb-run -a build/bin/twinseam" >&2
        exit 1
    fi
    exec build/bin/twinseam "$@"
fi

# Without the desktop program, join the bundled samples on the command line.
out="build/samples-joined.bmp"
build/bin/twinseam-join samples/scene-part1.bmp samples/scene-part2.bmp samples/scene-part3.bmp -o "$out"
echo "Joined the three sample pictures into $out"
