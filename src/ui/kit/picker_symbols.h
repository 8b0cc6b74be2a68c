#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <string_view>

class QPainter;

namespace vm {

// The small symbols of the recording flow (display, window, dashed area, speaker,
// microphone, camera, timer, record) and of the timeline bars, drawn with paths so they
// look the same on every desktop whatever icon theme it has. `name` is the symbol's name
// ("display", "macwindow", "rectangle.dashed", "speaker.wave.2.fill",
// "speaker.slash.fill", "mic.fill", "mic.slash.fill", "video.fill", "video.slash.fill",
// "timer", "record.circle.fill"; the narration's "mic", "speaker.slash", "speaker.wave.1",
// "speaker.wave.1.fill", "speaker.wave.3", "stop.fill", "square.and.arrow.down",
// "exclamationmark.triangle.fill"; "scissors", "waveform", "waveform.badge.minus",
// "wand.and.sparkles", "speedometer", "square.split.2x1", "trash", "checkmark",
// "checkmark.circle", "hourglass", "exclamationmark.triangle"); an unknown name draws
// nothing.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);
// The symbol as an icon of `size` logical pixels, sharp at `devicePixelRatio`.
QIcon symbolIcon(std::string_view name, const QColor& color, int size, double devicePixelRatio);

namespace detail {
// A point and a rectangle of a symbol's square box `b`, in fractions of its side.
inline QPointF at(const QRectF& b, double fx, double fy) {
    return {b.left() + b.width() * fx, b.top() + b.height() * fy};
}
inline QRectF part(const QRectF& b, double fx, double fy, double fw, double fh) {
    return {b.left() + b.width() * fx, b.top() + b.height() * fy, b.width() * fw, b.height() * fh};
}
// The timeline bars' symbols (timeline_symbols.cpp); false for a name it does not know.
bool drawTimelineSymbol(QPainter& painter, std::string_view name, const QRectF& box,
                        const QColor& color);
// The segment bars' and pills' symbols; false for a name it does not draw.
bool drawSegmentSymbol(QPainter& painter, std::string_view name, const QRectF& box,
                       const QColor& color);
// The teleprompter's symbols and the tray window's teleprompter row (teleprompter_symbols.cpp).
bool drawTeleprompterSymbol(QPainter& painter, std::string_view name, const QRectF& box,
                            const QColor& color);
}  // namespace detail

}  // namespace vm
