#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop finds there: the
# binary, the music, the launcher entry with the video types, every icon size and the
# metainfo, each accepted by the desktop's own validators.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=app.vellomark.Vellomark
test -x "$prefix/bin/vellomark"
ls "$prefix"/share/vellomark/Music/*.mp3 >/dev/null
desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop"
grep -q '^MimeType=.*video/mp4;.*video/quicktime;' "$desktop"
grep -q '^Exec=vellomark %F$' "$desktop"
for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    file "$png" | grep -q "PNG image data, $size x $size"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
echo "installed files are complete and valid"
