#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPainterPath>

namespace vm {

// The control symbols the editor draws itself, so it looks the same whatever icon theme
// the desktop has: play, pause, the full-screen arrows, undo and redo, the library's
// chevron, export, stop; the tray window's trash and folder.
enum class Glyph {
    play,
    pause,
    enterFullscreen,
    exitFullscreen,
    chevronLeft,
    undo,
    redo,
    exportArrow,
    stop,
    trash,
    folder,
};

// The symbol's outline in a square of `size`; filled or stroked as glyphIsFilled says.
QPainterPath glyphPath(Glyph glyph, double size);
bool glyphIsFilled(Glyph glyph);
// Draws the symbol into the square at `origin` in `color`.
void paintGlyph(QPainter& painter, Glyph glyph, QPointF origin, double size, const QColor& color);
// The symbol as an icon of `size` logical pixels, sharp at the screen's device ratio.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size, double devicePixelRatio);

class GlyphButton : public QAbstractButton {
    Q_OBJECT

  public:
    // `side`: the square the whole of which takes clicks; `glyphSize`: the symbol's size.
    GlyphButton(Glyph glyph, int side, double glyphSize, QWidget* parent = nullptr);
    void setGlyph(Glyph glyph);
    Glyph glyph() const { return glyph_; }
    QSize sizeHint() const override { return {side_, side_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Glyph glyph_;
    int side_;
    double glyphSize_;
};

}  // namespace vm
