#!/usr/bin/env bash
# The code-shape gates fail on deliberate violations, each named in their output: an include
# running up the layers, one between folders of one layer, two headers including each other,
# a wrapped library's header outside its folder, a file clang-format would change, and a
# view that snapshots, saves or edits the whole settings or clips by itself.
# Usage: gates_catch_violations.sh <source dir> <scratch dir>
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/docs" "$scratch/src/base" "$scratch/src/models" "$scratch/src/media" \
    "$scratch/src/image"
cat >"$scratch/docs/architecture.md" <<'DOC'
<!-- layers -->
```
base
image media
models
```
<!-- /layers -->
DOC
printf '#pragma once\n#include "models/b.h"\n' >"$scratch/src/base/a.h"
printf '#pragma once\n#include "models/c.h"\n#include <xcb/xcb.h>\n' >"$scratch/src/models/b.h"
printf '#pragma once\n#include "models/b.h"\n' >"$scratch/src/models/c.h"
printf '#pragma once\n#include "image/d.h"\n' >"$scratch/src/media/m.h"
printf '#pragma once\n' >"$scratch/src/image/d.h"

expect() {  # expect <output> <text>
    if ! grep -qF -- "$2" <<<"$1"; then
        echo "the layering gate did not report: $2" >&2
        echo "$1" >&2
        exit 1
    fi
}
if output=$(python3 "$source_dir/tools/gates/check_layers.py" "$scratch"); then
    echo "the layering gate passed a tree with violations" >&2
    exit 1
fi
expect "$output" 'base/a.h: includes "models/b.h", a layer above "base"'
expect "$output" 'media/m.h: includes "image/d.h" from "image", a folder of its own layer'
expect "$output" 'models/b.h and models/c.h include each other'
expect "$output" 'models/b.h: includes X11 header <xcb/xcb.h>'

# clang-format: a tracked file with two spaces where one belongs.
repo="$scratch/format"
mkdir -p "$repo"
cp "$source_dir/.clang-format" "$repo/"
printf 'int  x = 1;\n' >"$repo/bad.cpp"
printf 'int y = 2;\n' >"$repo/good.cpp"
git -C "$repo" init -q
git -C "$repo" add .
if output=$("$source_dir/tools/gates/check_format.sh" "$repo"); then
    echo "the format gate passed a misformatted file" >&2
    exit 1
fi
grep -qx 'bad.cpp' <<<"$output" || { echo "the format gate did not name bad.cpp: $output" >&2; exit 1; }
if grep -qx 'good.cpp' <<<"$output"; then
    echo "the format gate named a formatted file" >&2
    exit 1
fi

# The edit door: a view that saves or snapshots by itself, or writes an item's field through
# the generic edits, is named; an item-level operation is not, nor the editor's own parts.
tree="$scratch/door"
mkdir -p "$tree/src/ui/editor" "$tree/src/editor"
printf 'void f(EditSession& m) {\n    m.setTextStyle(id, style);\n    m.setBlurStrength(id, 0.5);\n}\n' \
    >"$tree/src/ui/editor/good.cpp"
printf 'void g(EditorModel& m) {\n    m.snapshotForUndo();\n    m.persistEdit ();\n}\n' \
    >"$tree/src/ui/editor/bad.cpp"
printf 'void k(EditSession* m) {\n    m->editSettings([&](ComposeSettings& s) { find(s, id)->strength = 1; });\n    m->editClips(clips);\n}\n' \
    >"$tree/src/ui/editor/generic.cpp"
printf 'void EditorModel::h() {\n    persistEdit();\n    edits_.editSettings(plan);\n    edits_.editClips(keep);\n}\n' \
    >"$tree/src/editor/model.cpp"
if output=$("$source_dir/tools/gates/check_edit_door.sh" "$tree"); then
    echo "the edit-door gate passed views that snapshot, save and edit items past the door" >&2
    exit 1
fi
for line in 'src/ui/editor/bad.cpp:2:' 'src/ui/editor/bad.cpp:3:' 'src/ui/editor/generic.cpp:2:' \
    'src/ui/editor/generic.cpp:3:'; do
    grep -qF -- "$line" <<<"$output" || { echo "the edit-door gate did not name $line: $output" >&2; exit 1; }
done
if grep -qE 'good.cpp|src/editor/' <<<"$output"; then
    echo "the edit-door gate named a file that keeps to the door: $output" >&2
    exit 1
fi
