#!/usr/bin/env bash
# Lists the longest functions and the largest files under the folders given (src/ by default),
# so that a function or a file that has grown past reading stands out.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-15}
dirs=("${@:-src}")
echo "Largest files (lines):"
find "${dirs[@]}" -name '*.cpp' -o -name '*.h' | xargs wc -l | grep -v ' total$' | sort -rn |
    head -n "$count"
echo
echo "Longest functions (lines, from the signature's first line to the closing brace):"
ctags -R --languages=C++ --kinds-C++=f --fields=+ne --extras=-{anonymous} -o - "${dirs[@]}" |
    awk -F'\t' '{
        line = ""; end = "";
        for (i = 4; i <= NF; ++i) {
            if ($i ~ /^line:/) line = substr($i, 6);
            if ($i ~ /^end:/) end = substr($i, 5);
        }
        if (line != "" && end != "" && $1 !~ /^__anon/) printf "%6d  %s:%s  %s\n", end - line + 1, $2, line, $1;
    }' | sort -rn | head -n "$count"
