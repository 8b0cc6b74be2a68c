#!/usr/bin/env bash
# Fails when a view under src/ui reaches past the editor model's edit operations: a call of
# the raw writes of the document, the undo snapshot, the save, or the gesture internals.
# Views edit through the model's operations and EditGesture only, so every gesture is one
# undo step and one save. Names each offending line. Usage: check_edit_door.sh <checkout>
set -euo pipefail
cd "$1"
if [[ ! -d src/ui ]]; then
    echo "no src/ui under $1" >&2
    exit 1
fi
internals='setSettings|setKeptRanges|storeMusicVolume|snapshotForUndo|persistEdit|applyEdit|applySettingsEdit|beginGesture|endGesture|closeGesture'
if found=$(grep -rnE --include='*.h' --include='*.cpp' "\b($internals)[[:space:]]*\(" src/ui); then
    echo "views must edit through the editor model's operations (see EditorModel):"
    echo "$found"
    exit 1
fi
