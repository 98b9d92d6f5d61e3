#!/usr/bin/env bash
# Builds the Debian package with CPack into build-package/, checks that it holds every installed
# file and runs lintian on it. Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
jobs="$(nproc 2>/dev/null || echo 2)"
# Debian's compiler and linker flags, with all of its hardening (fortified functions, read-only
# relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTWINSEAM_TESTS=OFF -DTWINSEAM_BENCH=OFF \
    -DTWINSEAM_DEBIAN_DOCS=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs" --target twinseam twinseam-join twinseam_packed_files
rm -f "$build"/twinseam_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/twinseam_*.deb)"

# Every file that the install rules name must be in the package.
listing="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
expected=(./usr/bin/twinseam ./usr/bin/twinseam-join
          ./usr/share/applications/twinseam.desktop
          ./usr/share/metainfo/org.twinseam.twinseam.metainfo.xml
          ./usr/share/man/man1/twinseam.1.gz ./usr/share/man/man1/twinseam-join.1.gz
          ./usr/share/bash-completion/completions/twinseam-join
          ./usr/share/doc/twinseam/copyright ./usr/share/doc/twinseam/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/twinseam.png")
done
missing=0
for file in "${expected[@]}"; do
    if ! grep -qxF "$file" <<<"$listing"; then
        echo "error: $deb lacks $file" >&2
        missing=1
    fi
done
[ "$missing" -eq 0 ]

if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$deb"
else
    echo "lintian is not installed (scripts/setup.sh installs it): $deb is not checked" >&2
fi
echo "Built $deb"
