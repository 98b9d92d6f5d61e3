#!/usr/bin/env bash
# Builds everything and runs every test: formatting, the layers' includes, the full suite, the core under
# AddressSanitizer/UndefinedBehaviorSanitizer, and the readers' fuzzers.
# Usage: scripts/test.sh            (each of the two fuzzers runs 30 s under CI, 5 s otherwise)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh ci
jobs="$(nproc 2>/dev/null || echo 2)"

echo "== formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')
if [ ${#sources[@]} -gt 0 ]; then
    clang-format --dry-run -Werror "${sources[@]}"
fi

echo "== layers"
scripts/check-layers.sh

echo "== core under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" --timeout 600

echo "== fuzzers: the BMP reader, the PNG and BMP picture readers"
scripts/setup.sh fuzz
fuzz_seconds=5
[ "${CI:-}" = "true" ] && fuzz_seconds=30
for fuzzer in bmp_reader_fuzz image_file_fuzz; do
    if [ -x "build-fuzz/bin/$fuzzer" ]; then
        corpus="$(mktemp -d)"
        find tests/data \( -name '*.bmp' -o -name '*.png' \) -exec cp {} "$corpus"/ \;
        echo "-- $fuzzer"
        "build-fuzz/bin/$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
            -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
        rm -rf "$corpus"
    fi
done

echo "== full suite"
ctest --preset ci -j "$jobs" --timeout 600

echo "== Debian package"
scripts/package.sh
