#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds one preset.
# Usage: scripts/setup.sh [PRESET]   (default: dev)
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-dev}"

# One package a line; the README's "Dependencies" says what each one is for.
packages=(
    build-essential       # g++, make, dpkg-dev
    cmake
    clang-format
    libgtest-dev
    qt6-base-dev
    libgl-dev             # OpenGL headers, which Qt 6 Gui's CMake files require
    fonts-ipafont-gothic  # the Japanese font of the dialogs
    xvfb
    xauth                 # xvfb-run needs it
    x11-apps              # xwd
    xdotool
    desktop-file-utils    # desktop-file-validate
    appstream             # appstreamcli
    lintian
    libpng-dev            # PNG pictures
    libdeflate-dev        # PNG writing: smaller files than zlib's, as fast
    libxcb1-dev           # the progress window's frame, set on the X window
    openbox               # the window manager the real-window tests also run under
    x11-utils             # xprop
    wmctrl
    qt6-translations-l10n # Qt's own file, colour and message dialogs in Japanese
    fonts-liberation      # Liberation Sans Narrow: the dialogs' narrow Latin letters and digits
)
if [ "$preset" = "fuzz" ]; then
    packages+=(
        clang
        libclang-rt-dev   # the default clang's sanitizer and libFuzzer runtime
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        sudo=""
    elif command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
