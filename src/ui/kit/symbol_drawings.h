#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <array>
#include <initializer_list>

// Our own drawings of the symbols, one function a symbol, each drawing into the square box
// `b` in `c` with strokes that scale with the box. The symbol table (symbols.h) is the only
// caller; a window asks the table, never these.
namespace vm::symbol_drawings {

// A point and a rectangle of the box, in fractions of its side.
inline QPointF at(const QRectF& b, double fx, double fy) {
    return {b.left() + b.width() * fx, b.top() + b.height() * fy};
}
inline QRectF part(const QRectF& b, double fx, double fy, double fw, double fh) {
    return {b.left() + b.width() * fx, b.top() + b.height() * fy, b.width() * fw, b.height() * fh};
}
// Strokes `weight` of the side wide (never thinner than a pixel and a bit), round ends.
void outline(QPainter& p, const QRectF& b, const QColor& c, double weight = 0.09);
void solid(QPainter& p, const QColor& c);
// The open (or, with `closed`, closed) line through `points`, in fractions of the box.
QPainterPath polyline(const QRectF& b, std::initializer_list<QPointF> points, bool closed = false);
// Cubic curves from `start`, each given by its two control points and its end, in fractions
// of the box.
QPainterPath curves(const QRectF& b, QPointF start,
                    std::initializer_list<std::array<QPointF, 3>> segments);
// Strokes the rounded rectangle `frame` (in fractions of the box), its corners `radius` of
// the side, dashed or solid; the pen stays set for what the symbol draws in it.
void frame(QPainter& p, const QRectF& b, const QColor& c, const QRectF& frame, double radius,
           bool dashed = false);

using Drawing = void (*)(QPainter& p, const QRectF& b, const QColor& c);

// Devices and media (symbol_drawings_devices.cpp).
// A speaker with `waves` sound arcs (0 to 3), struck through unless `on`.
void speaker(QPainter&, const QRectF&, const QColor&, bool on, int waves, bool filled);
void microphone(QPainter&, const QRectF&, const QColor&, bool on, bool filled);
void videoCamera(QPainter&, const QRectF&, const QColor&, bool on);
// Two diagonal arrows: towards the corners, or from them towards the middle.
void fullScreenArrows(QPainter&, const QRectF&, const QColor&, bool outwards);
void display(QPainter&, const QRectF&, const QColor&);
void macwindow(QPainter&, const QRectF&, const QColor&);
void rectangleDashed(QPainter&, const QRectF&, const QColor&);
void squareDashed(QPainter&, const QRectF&, const QColor&);
void timer(QPainter&, const QRectF&, const QColor&);
void recordCircle(QPainter&, const QRectF&, const QColor&);
void recordCircleFill(QPainter&, const QRectF&, const QColor&);
void stopFill(QPainter&, const QRectF&, const QColor&);
void playFill(QPainter&, const QRectF&, const QColor&);
void pauseFill(QPainter&, const QRectF&, const QColor&);
void film(QPainter&, const QRectF&, const QColor&);
void musicNote(QPainter&, const QRectF&, const QColor&);
void musicNoteList(QPainter&, const QRectF&, const QColor&);
void personCropSquareBadgeVideo(QPainter&, const QRectF&, const QColor&);
void photoOnRectangleAngled(QPainter&, const QRectF&, const QColor&);

// Editing and file actions (symbol_drawings_actions.cpp).
// A U-turn arrow, backwards (undo) or forwards (redo).
void uTurn(QPainter&, const QRectF&, const QColor&, bool backward);
void arrowCounterclockwise(QPainter&, const QRectF&, const QColor&);
// An open box with an arrow out of it (up) or into it.
void trayArrow(QPainter&, const QRectF&, const QColor&, bool up);
// A disc with an arrow cut out of it, pointing up or down.
void arrowCircleFill(QPainter&, const QRectF&, const QColor&, bool up);
void scissors(QPainter&, const QRectF&, const QColor&);
void waveform(QPainter&, const QRectF&, const QColor&);
void waveformBadgeMinus(QPainter&, const QRectF&, const QColor&);
void wandAndSparkles(QPainter&, const QRectF&, const QColor&);
void wandAndStars(QPainter&, const QRectF&, const QColor&);
void speedometer(QPainter&, const QRectF&, const QColor&);
void squareSplit2x1(QPainter&, const QRectF&, const QColor&);
void trash(QPainter&, const QRectF&, const QColor&);
void checkmark(QPainter&, const QRectF&, const QColor&);
void checkmarkCircle(QPainter&, const QRectF&, const QColor&);
void checkmarkCircleFill(QPainter&, const QRectF&, const QColor&);
void circle(QPainter&, const QRectF&, const QColor&);
void hourglass(QPainter&, const QRectF&, const QColor&);
void exclamationmarkTriangle(QPainter&, const QRectF&, const QColor&);
void exclamationmarkTriangleFill(QPainter&, const QRectF&, const QColor&);
void xmark(QPainter&, const QRectF&, const QColor&);
void plus(QPainter&, const QRectF&, const QColor&);
void plusMagnifyingglass(QPainter&, const QRectF&, const QColor&);
void chevronLeft(QPainter&, const QRectF&, const QColor&);
void arrowDownForward(QPainter&, const QRectF&, const QColor&);
void folder(QPainter&, const QRectF&, const QColor&);
void folderBadgePlus(QPainter&, const QRectF&, const QColor&);
void gearshape(QPainter&, const QRectF&, const QColor&);
void infoCircle(QPainter&, const QRectF&, const QColor&);
void ladybug(QPainter&, const QRectF&, const QColor&);
void heart(QPainter&, const QRectF&, const QColor&);
void heartFill(QPainter&, const QRectF&, const QColor&);

// The look of a picture: layout, people, marks (symbol_drawings_look.cpp).
void pin(QPainter&, const QRectF&, const QColor&);
void pinFill(QPainter&, const QRectF&, const QColor&);
void textformat(QPainter&, const QRectF&, const QColor&);
void textformatSize(QPainter&, const QRectF&, const QColor&);
void eyeSlash(QPainter&, const QRectF&, const QColor&);
void dropFill(QPainter&, const QRectF&, const QColor&);
void squareshapeSplit3x3(QPainter&, const QRectF&, const QColor&);
void rectangleFill(QPainter&, const QRectF&, const QColor&);
void captionsBubble(QPainter&, const QRectF&, const QColor&);
void personTextRectangle(QPainter&, const QRectF&, const QColor&);
void personCropRectangleFill(QPainter&, const QRectF&, const QColor&);
void rectangleInsetFilledAndPersonFilled(QPainter&, const QRectF&, const QColor&);
void paintbrush(QPainter&, const QRectF&, const QColor&);
void paintpalette(QPainter&, const QRectF&, const QColor&);
void sparkles(QPainter&, const QRectF&, const QColor&);
void cursorarrow(QPainter&, const QRectF&, const QColor&);
void cursorarrowMotionlines(QPainter&, const QRectF&, const QColor&);
// A 3 × 3 grid of small squares, the one at `cell` (row-major, 0 … 8) filled.
void anchorGrid(QPainter& p, const QRectF& b, const QColor& c, int cell);

// Text and reading (symbol_drawings_text.cpp).
// A letter A with a small arrow beside it: up for larger, down for smaller.
void textSize(QPainter&, const QRectF&, const QColor&, bool larger);
void line3Horizontal(QPainter&, const QRectF&, const QColor&);
void textAlignleft(QPainter&, const QRectF&, const QColor&);
void squareAndPencil(QPainter&, const QRectF&, const QColor&);
void tortoiseFill(QPainter&, const QRectF&, const QColor&);
void hareFill(QPainter&, const QRectF&, const QColor&);
void circleRighthalfFilled(QPainter&, const QRectF&, const QColor&);

}  // namespace vm::symbol_drawings
