#pragma once

// The drawing pieces the inspector's controls share: the accent, rounded shapes and the
// caption type, all following the desktop's palette and UI font.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>

namespace vm {

inline QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

inline QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

inline QFont sized(QFont font, double points, QFont::Weight weight) {
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// The caption text styles, relative to the desktop's UI font.
inline QFont captionFont(const QFont& base, bool small) {
    return sized(base, base.pointSizeF() * (small ? 0.8 : 0.88), QFont::Normal);
}

}  // namespace vm
