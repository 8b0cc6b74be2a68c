#!/usr/bin/env bash
# Fails when a view under src/ui reaches past the editor model's edit operations: a call of
# the raw writes of the document, the undo snapshot, the save, the gesture internals, or the
# generic edits of the whole settings or clips (which would let a view look items up and
# write their fields). Views edit through the edit session's item-level operations and
# EditGesture only, so every gesture is one undo step and one save and no view knows the
# document's shape. Names each offending line. Usage: check_edit_door.sh <checkout>
set -euo pipefail
cd "$1"
if [[ ! -d src/ui ]]; then
    echo "no src/ui under $1" >&2
    exit 1
fi
internals='setSettings|setKeptRanges|storeMusicVolume|snapshotForUndo|persistEdit|applyEdit|applySettingsEdit|beginGesture|endGesture|closeGesture|editSettings|editClips'
if found=$(grep -rnE --include='*.h' --include='*.cpp' "\b($internals)[[:space:]]*\(" src/ui); then
    echo "views must edit through the editor model's operations (see EditorModel):"
    echo "$found"
    exit 1
fi
