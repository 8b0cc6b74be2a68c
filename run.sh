#!/usr/bin/env bash
# Installs what is missing, builds the application (and nothing else) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=build/dev
cmake --preset dev >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target vellomark vellomark_music
exec "$build/src/app/vellomark" "$@"
