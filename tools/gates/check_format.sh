#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (the checkout's
# .clang-format) makes of it, and names the files. Usage: check_format.sh <checkout>
set -euo pipefail
cd "$1"
mapfile -t files < <(git ls-files -- '*.h' '*.cpp' '*.hpp' '*.cc')
if ((${#files[@]} == 0)); then
    echo "no tracked C++ files under $1" >&2
    exit 1
fi
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "not formatted (run clang-format -i on these):"
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u
    exit 1
fi
