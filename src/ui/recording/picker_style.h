#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>

#include <cmath>

namespace vm {

// The look shared by the picker's overlays and its bar.

// The record colour: the picker's outline, handles and Start button.
inline const QColor kRecordRed = QColor::fromRgbF(0.93f, 0.16f, 0.16f);

// The desktop's UI font (or a monospaced one) at a size in points, one point a pixel.
inline QFont uiFont(double points, QFont::Weight weight, bool monospaced = false) {
    QFont f = monospaced ? QFont("DejaVu Sans Mono") : QApplication::font();
    f.setPixelSize(int(std::lround(points)));
    f.setWeight(weight);
    return f;
}

inline QColor withAlpha(Qt::GlobalColor color, double alpha) {
    QColor c(color);
    c.setAlphaF(float(alpha));
    return c;
}
inline QColor white(double alpha) {
    return withAlpha(Qt::white, alpha);
}
inline QColor black(double alpha) {
    return withAlpha(Qt::black, alpha);
}

}  // namespace vm
