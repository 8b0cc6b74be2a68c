#!/usr/bin/env bash
# Installs what is missing, builds the tests and runs every one of them through CTest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=build/ci
cmake --preset ci >/dev/null
cmake --build "$build" --parallel "$(nproc)"
eval "$(scripts/test-services.sh)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
