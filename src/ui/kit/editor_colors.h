#pragma once

#include <QColor>
#include <QPalette>

namespace vm {

// The editor's own colours, which follow the light or dark appearance.
inline bool isDarkAppearance(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

// `color` with its alpha replaced by `alpha`, kept within 0 … 1.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha < 0 ? 0 : alpha > 1 ? 1 : alpha));
    return color;
}

// The editing screen's background.
inline QColor editorSurface(bool dark) {
    return dark ? QColor::fromRgbF(0.086f, 0.086f, 0.098f)
                : QColor::fromRgbF(0.925f, 0.927f, 0.937f);
}

// 1-point borders drawn inside their shape.
inline QColor hairline(bool dark) {
    return dark ? QColor::fromRgbF(1, 1, 1, 0.07f) : QColor::fromRgbF(0, 0, 0, 0.08f);
}

// The label colour at the secondary emphasis.
inline QColor secondaryLabel(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

// A whole palette of the light or dark appearance, for the application or a window that
// forces one (the editor's theme setting, the full-screen preview).
inline QPalette appearancePalette(bool dark) {
    QPalette palette;
    if (dark) {
        palette.setColor(QPalette::Window, editorSurface(true));
        palette.setColor(QPalette::WindowText, QColor(236, 236, 238));
        palette.setColor(QPalette::Base, QColor(30, 30, 33));
        palette.setColor(QPalette::AlternateBase, QColor(38, 38, 42));
        palette.setColor(QPalette::Text, QColor(236, 236, 238));
        palette.setColor(QPalette::Button, QColor(52, 52, 57));
        palette.setColor(QPalette::ButtonText, QColor(236, 236, 238));
        palette.setColor(QPalette::ToolTipBase, QColor(44, 44, 48));
        palette.setColor(QPalette::ToolTipText, QColor(236, 236, 238));
        palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(236, 236, 238, 110));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(236, 236, 238, 90));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(236, 236, 238, 90));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(236, 236, 238, 90));
    } else {
        palette.setColor(QPalette::Window, editorSurface(false));
        palette.setColor(QPalette::WindowText, QColor(29, 29, 31));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::AlternateBase, QColor(244, 244, 246));
        palette.setColor(QPalette::Text, QColor(29, 29, 31));
        palette.setColor(QPalette::Button, QColor(250, 250, 252));
        palette.setColor(QPalette::ButtonText, QColor(29, 29, 31));
        palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(29, 29, 31, 110));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(29, 29, 31, 90));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(29, 29, 31, 90));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(29, 29, 31, 90));
    }
    return palette;
}

}  // namespace vm
