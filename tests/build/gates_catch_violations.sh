#!/usr/bin/env bash
# The code-shape gates fail on deliberate violations, each named in their output: includes
# running up or across the layer graph however they are written, cycles of files, of headers
# with their sources and of folders, a graph in the document the code does not bear out, a
# wrapped library or Qt's native-platform interface outside its wrapper, tests reaching above
# their folder, a file clang-format would change, a view that snapshots, saves or edits
# the whole settings or clips by itself, and a std::filesystem call that can throw.
# Usage: gates_catch_violations.sh <source dir> <scratch dir>
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"

# The layering gate, on a tree whose graph is: base; image, media and platform/x11 over
# base; models over media; editor over models; platform/audio (wrongly) over base.
plant() {  # plant <file> <lines...>
    mkdir -p "$(dirname "$scratch/$1")"
    printf '%s\n' "${@:2}" >"$scratch/$1"
}
plant docs/architecture.md '<!-- layers -->' '```' base 'image: base' 'media: base' \
    'platform/x11: base' 'platform/audio: base' 'models: media' 'editor: models' '```' \
    '<!-- /layers -->'
plant docs/cycle.md '<!-- layers -->' base 'media: base ghost' 'models: media editor' \
    'editor: models' '<!-- /layers -->'
plant src/base/util.h '#pragma once'
plant src/base/version.h.in '#pragma once'
plant src/base/a.h '#pragma once' '#include <models/c.h>'
plant src/image/i.h '#pragma once' '#include "base/util.h"' '#include "media/m.h"' \
    '#include "../../tests/support/s.h"'
plant src/media/m.h '#pragma once' '#include "base/version.h"' '#include "pulse/simple.h"'
plant src/platform/x11/x.h '#pragma once' '#include "base/util.h"' '#include <xcb/xcb.h>'
plant src/platform/audio/p.h '#pragma once' '#include <pulse/simple.h>'
plant src/models/b.h '#pragma once' '#include "../editor/e.h"'
plant src/models/c.h '#pragma once' '#include "media/m.h"' '#include "support/s.h"'
plant src/models/c1.h '#pragma once' '#include "c2.h"'
plant src/models/c2.h '#pragma once' '#include "models/c3.h"'
plant src/models/c3.h '#pragma once' '#include <models/c1.h>'
for n in 1 2 3; do plant "src/models/s$n.h" '#pragma once'; done
plant src/models/s1.cpp '#include "models/s1.h"' '#include "models/s2.h"'
plant src/models/s2.cpp '#include "models/s2.h"' '#include "models/s3.h"'
plant src/models/s3.cpp '#include "models/s3.h"' '#include "models/s1.h"'
# The same ring closed through a header: u1's header needs u2's, u2's source needs u1's.
plant src/models/u1.h '#include "models/u2.h"'
plant src/models/u2.cpp '#include "models/u2.h"' '#include "models/u1.h"'
plant src/models/u2.h '#pragma once'
plant src/editor/e.h '#pragma once' '#include "models/c.h"' '#include <xkbcommon/xkbcommon.h>' \
    '#include <QtGui/qpa/qplatformnativeinterface.h>'
plant src/editor/e.cpp '// Not QNativeInterface::QX11Application: a comment names it.' \
    'auto* app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();'
plant src/extra/z.h '#pragma once'
plant tests/support/s.h '#pragma once' '#include "fixtures/f.h"'
plant tests/fixtures/f.h '#pragma once' '#include "models/c.h"'
plant tests/support/tone.h '#pragma once' '#include <pulse/simple.h>'
plant tests/road/r.h '#pragma once' '#include "editor/e.h"'
plant tests/media/m_test.cpp '#include "fixtures/f.h"' '#include "editor/e.h"' \
    '#include <pulse/simple.h>' '#include "road/r.h"' '#include "support/tone.h"'
plant tests/platform/audio/ok_test.cpp '#include "support/tone.h"'
plant tests/models/ok_test.cpp '#include "support/s.h"' '#include "models/c.h"' \
    '#include "media/m.h"'
plant tests/platform/x11/ok_test.cpp '#include <xcb/xcb.h>'

expect() {  # expect <output> <text>
    if ! grep -qF -- "$2" <<<"$1"; then
        echo "the layering gate did not report: $2" >&2
        echo "$1" >&2
        exit 1
    fi
}
refuse() {  # refuse <output> <text>
    if grep -qF -- "$2" <<<"$1"; then
        echo "the layering gate reported what holds: $2" >&2
        echo "$1" >&2
        exit 1
    fi
}
if output=$(python3 "$source_dir/tools/gates/check_layers.py" "$scratch"); then
    echo "the layering gate passed a tree with violations" >&2
    exit 1
fi
# Includes up the graph or across it, however written: angle brackets, a relative path,
# a generated header (read from its template).
expect "$output" 'base/a.h: includes "models/c.h" (models/c.h), and base does not reach models'
expect "$output" 'models/b.h: includes "../editor/e.h" (editor/e.h), and models does not reach editor'
expect "$output" 'image/i.h: includes "media/m.h" (media/m.h), and image does not reach media'
refuse "$output" 'base/version.h'
# A quoted name that is no file of ours is the system header; wrapped libraries and Qt's
# native-platform interface stay in their wrappers.
expect "$output" 'media/m.h: uses the sound server header "pulse/simple.h" outside platform/audio'
expect "$output" 'editor/e.h: uses X11 header "xkbcommon/xkbcommon.h" outside platform/x11'
expect "$output" 'editor/e.h: uses native-platform header "QtGui/qpa/qplatformnativeinterface.h" outside platform/x11'
expect "$output" "editor/e.cpp: uses Qt's native-platform interface (line 2) outside platform/x11"
refuse "$output" 'line 1)'
refuse "$output" 'platform/x11/x.h'
expect "$output" 'models/c.h: "support/s.h" is in tests/, which is not on its include path'
expect "$output" 'image/i.h: includes "../../tests/support/s.h" (tests/support/s.h), a file of the tests'
# Every cycle whole: files, headers with their sources, folders.
expect "$output" 'include cycle among files: models/c1.h, models/c2.h, models/c3.h'
expect "$output" 'header-and-source units include each other in a cycle: models/s1, models/s2, models/s3'
expect "$output" 'header-and-source units include each other in a cycle: models/u1, models/u2'
expect "$output" 'include cycle among folders: base, editor, media, models'
# The graph in the document is the code's: every line borne out, every folder in it.
expect "$output" 'layers: "platform/audio: base" but no file of platform/audio includes one of base'
expect "$output" 'layers: folder "extra" has no line'
# Tests: their folder and below, helpers where their includes put them, support the floor.
expect "$output" 'tests/support/s.h: includes "fixtures/f.h" (tests/fixtures/f.h), and tests/support is the ground floor'
expect "$output" 'tests/media/m_test.cpp: includes "fixtures/f.h" (tests/fixtures/f.h), which needs models, and media does not reach it'
expect "$output" 'tests/media/m_test.cpp: uses "editor/e.h" (editor/e.h), and media does not reach editor'
expect "$output" 'tests/media/m_test.cpp: uses the sound server header "pulse/simple.h", and media does not reach platform/audio'
expect "$output" 'tests/media/m_test.cpp: includes "road/r.h" (tests/road/r.h), a test of the whole product that nothing includes'
expect "$output" 'tests/media/m_test.cpp: includes "support/tone.h" (tests/support/tone.h), which needs platform/audio, and media does not reach it'
refuse "$output" 'tests/platform/audio/ok_test.cpp'
refuse "$output" 'tests/support/tone.h:'
refuse "$output" 'tests/models/ok_test.cpp'
refuse "$output" 'tests/platform/x11/ok_test.cpp'
refuse "$output" 'tests/road/r.h:'
if output=$(python3 "$source_dir/tools/gates/check_layers.py" "$scratch" --layers "$scratch/docs/cycle.md"); then
    echo "the layering gate passed a graph with a cycle" >&2
    exit 1
fi
expect "$output" 'layers: the graph runs in a cycle: editor, models'
expect "$output" 'layers: "media" names "ghost", which has no line'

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

# Throwing std::filesystem calls: each form named by line, however the namespace is
# spelled; the error_code forms and the tests of a file_status are not.
tree="$scratch/filesystem"
mkdir -p "$tree/src/ui" "$tree/src/models"
cat >"$tree/src/ui/bad.cpp" <<'CODE'
namespace fs = std::filesystem;
using std::filesystem::remove_all;
bool f(const fs::path& target) {
    if (std::filesystem::exists(target)) return true;
    fs::create_directories(
        target.parent_path());
    remove_all(target);
    for (const auto& entry : fs::directory_iterator(target)) (void)entry;
    std::error_code error;
    fs::directory_iterator it(target, error);
    ++it;
    return it->is_regular_file() || fs::file_size(target, 0);
}
CODE
cat >"$tree/src/models/good.cpp" <<'CODE'
namespace fs = std::filesystem;
// std::filesystem::exists(target) in a comment, and in a literal:
const char* kText = "fs::remove(target)";
bool g(const fs::path& target) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(fs::symlink_status(target, ec)) || fs::is_symlink(status))
        return true;
    for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) return fs::remove(
            it->path(), ec);
    return view.refresh() && fs::path(target).empty();
}
CODE
if output=$(python3 "$source_dir/tools/gates/check_filesystem_calls.py" "$tree"); then
    echo "the filesystem gate passed throwing calls" >&2
    exit 1
fi
for line in 'src/ui/bad.cpp:4: std::filesystem::exists' 'src/ui/bad.cpp:5: std::filesystem::create_directories' \
    'src/ui/bad.cpp:7: std::filesystem::remove_all' 'src/ui/bad.cpp:8: directory_iterator made' \
    'src/ui/bad.cpp:8: a range-for' 'src/ui/bad.cpp:11: directory iterator it stepped' \
    'src/ui/bad.cpp:12: directory_entry::is_regular_file()' 'src/ui/bad.cpp:12: std::filesystem::file_size'; do
    grep -qF -- "$line" <<<"$output" || { echo "the filesystem gate did not name $line: $output" >&2; exit 1; }
done
if grep -qF 'good.cpp' <<<"$output"; then
    echo "the filesystem gate named calls that cannot throw: $output" >&2
    exit 1
fi
