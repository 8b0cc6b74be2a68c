#pragma once

#include <QColor>
#include <QRectF>
#include <string_view>

class QPainter;

namespace vm {

// The small symbols of the recording flow (display, window, dashed area, speaker,
// microphone, camera, timer, record), drawn with paths so they look the same on every
// desktop whatever icon theme it has. `name` is the symbol's name ("display",
// "macwindow", "rectangle.dashed", "speaker.wave.2.fill", "speaker.slash.fill",
// "mic.fill", "mic.slash.fill", "video.fill", "video.slash.fill", "timer",
// "record.circle.fill"); an unknown name draws nothing.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);

}  // namespace vm
