#!/usr/bin/env bash
# Fails on an include that crosses the layers upwards, and on a Qt header outside platform/qt.
# Each folder of src/ may include its own headers and those of the folders its row names; the
# build holds the same order (each folder's target links only the targets below it).
# Usage: scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# folder        the folders below it that it may include
declare -A allowed=(
    [core]=""
    [fileio]=""
    [joiner]="core"
    [imageio]="core fileio"
    [cli]="core fileio imageio joiner"
    [platform]="core"
    [platform/qt]="platform core"
    [res]="platform core"
    [settings]="res platform core fileio imageio"
    [viewer]="settings res platform core fileio imageio joiner"
    [batch]="viewer settings res platform core fileio imageio joiner"
    [main]="batch viewer settings res platform core fileio imageio joiner"
    [app]="main batch viewer settings res platform core fileio imageio joiner"
)

failures=0
while IFS= read -r file; do
    folder="$(dirname "${file#src/}")"
    if [ -z "${allowed[$folder]+set}" ]; then
        echo "$file: the folder $folder has no row in scripts/check-layers.sh"
        failures=$((failures + 1))
        continue
    fi
    while IFS=: read -r line text; do
        target="$(sed -E 's|^#include "([a-z_]+(/qt)?)/.*|\1|' <<<"$text")"
        if [ "$target" = "$folder" ] || [[ " ${allowed[$folder]} " == *" $target "* ]]; then
            continue
        fi
        echo "$file:$line: $folder may not include $target: ${text}"
        failures=$((failures + 1))
    done < <(grep -nE '^#include "[a-z_]+/' "$file" || true)
    if [ "$folder" != "platform/qt" ]; then
        while IFS=: read -r line text; do
            echo "$file:$line: only platform/qt includes Qt: ${text}"
            failures=$((failures + 1))
        done < <(grep -nE '^#include <Q|^#include <Qt' "$file" || true)
    fi
done < <(git ls-files 'src/*.cpp' 'src/*.h' 2>/dev/null || find src -name '*.cpp' -o -name '*.h')

if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) cross the layers"
    exit 1
fi
echo "layers: every include points down"
