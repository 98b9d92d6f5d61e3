#!/usr/bin/env bash
# Builds the two Debian packages with CPack into build-package/: twinseam-join, the command-line
# joiner, and twinseam, the desktop program, which depends on it. Checks that together they hold
# every installed file, each file in the package it belongs to, that twinseam-join pulls in no Qt,
# and runs lintian on both. Usage: scripts/package.sh (TWINSEAM_JOBS sets the build's jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
jobs="${TWINSEAM_JOBS:-$(nproc 2>/dev/null || echo 2)}"
fail() {
    echo "error: $*" >&2
    exit 1
}

# Debian's compiler and linker flags, with all of its hardening (fortified functions, read-only
# relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTWINSEAM_TESTS=OFF -DTWINSEAM_BENCH=OFF \
    -DTWINSEAM_DEBIAN_DOCS=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs" --target twinseam twinseam-join twinseam_packed_files
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
join_deb="$(ls "$build"/twinseam-join_*.deb)"
gui_deb="$(ls "$build"/twinseam_*.deb)"
[ "$(ls "$build"/*.deb | wc -l)" -eq 2 ] || fail "CPack made other packages: $(ls "$build"/*.deb)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The files (not folders) of a package, as ./usr/... paths.
contents() {
    dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sort
}
contents "$join_deb" >"$work/join.list"
contents "$gui_deb" >"$work/gui.list"

# Together the packages hold exactly what the install rules install, and no file twice.
DESTDIR="$work/staged" cmake --install "$build" >/dev/null
(cd "$work/staged" && find . ! -type d | sort) >"$work/installed.list"
sort "$work/join.list" "$work/gui.list" >"$work/packaged.list"
if ! diff -u "$work/installed.list" "$work/packaged.list"; then
    fail "the packages do not hold the installed files above (- installed only, + packaged only)"
fi
[ -z "$(uniq -d "$work/packaged.list")" ] || fail "in both packages: $(uniq -d "$work/packaged.list")"

# twinseam-join holds the joiner, its manual page and completion files and its own documents;
# everything else is the desktop program's.
joiner='^\./usr/(bin/twinseam-join|share/man/man1/twinseam-join\.1\.gz|share/doc/twinseam-join/.*|share/(bash-completion|zsh|fish)/.*)$'
if grep -Ev "$joiner" "$work/join.list"; then
    fail "$join_deb holds the files above, which belong to the desktop program"
fi
if grep -E "$joiner" "$work/gui.list"; then
    fail "$gui_deb holds the files above, which belong to twinseam-join"
fi
expected_join=(./usr/bin/twinseam-join ./usr/share/man/man1/twinseam-join.1.gz
               ./usr/share/bash-completion/completions/twinseam-join
               ./usr/share/doc/twinseam-join/copyright ./usr/share/doc/twinseam-join/changelog.gz)
expected_gui=(./usr/bin/twinseam ./usr/share/applications/twinseam.desktop
              ./usr/share/metainfo/org.twinseam.twinseam.metainfo.xml
              ./usr/share/man/man1/twinseam.1.gz
              ./usr/share/doc/twinseam/copyright ./usr/share/doc/twinseam/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do
    expected_gui+=("./usr/share/icons/hicolor/${size}x${size}/apps/twinseam.png")
done
for file in "${expected_join[@]}"; do
    grep -qxF "$file" "$work/join.list" || fail "$join_deb lacks $file"
done
for file in "${expected_gui[@]}"; do
    grep -qxF "$file" "$work/gui.list" || fail "$gui_deb lacks $file"
done

# twinseam-join pulls in no Qt: not in what it depends on, not in what its program links, not
# even indirectly; nor the fonts or plugins of the desktop program.
join_depends="$(dpkg-deb -f "$join_deb" Depends)"
gui_depends="$(dpkg-deb -f "$gui_deb" Depends)"
echo "twinseam-join depends on: $join_depends"
echo "twinseam depends on: $gui_depends"
if grep -Eio '[^ ,|]*(qt|fonts-|x11|xcb)[^ ,|]*' <<<"$join_depends"; then
    fail "twinseam-join depends on the packages above, which belong to the desktop program"
fi
grep -q 'libpng' <<<"$join_depends" || fail "twinseam-join does not depend on libpng"
dpkg-deb -x "$join_deb" "$work/join"
program="$work/join/usr/bin/twinseam-join"
if readelf -d "$program" | grep NEEDED | grep -i qt; then
    fail "twinseam-join links Qt"
fi
if ldd "$program" | grep -Ei 'qt|libx11|libxcb'; then
    fail "twinseam-join loads the libraries above"
fi
"$program" --version >/dev/null || fail "the packaged twinseam-join does not run"
dpkg-deb -x "$gui_deb" "$work/gui"
for packed in "$program" "$work/gui/usr/bin/twinseam"; do
    if readelf -S "$packed" | grep -qF .comment; then
        fail "$packed keeps the compiler's .comment notes"
    fi
done
version="$(dpkg-deb -f "$join_deb" Version)"
grep -qF "twinseam-join (= $version)" <<<"$gui_depends" ||
    fail "twinseam does not depend on twinseam-join $version"

if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$join_deb" "$gui_deb"
else
    echo "lintian is not installed (scripts/setup.sh installs it): the packages are not checked" >&2
fi
echo "Built $join_deb and $gui_deb"
