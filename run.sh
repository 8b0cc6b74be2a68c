#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=build/dev
cmake --preset dev >/dev/null
cmake --build "$build" --parallel "$(nproc)"

app="$build/src/app/vellomark"
if [[ -x "$app" ]]; then
    exec "$app" "$@"
fi
echo "Built the libraries, tests and benchmarks in $build; the application window is not part of this build yet."
