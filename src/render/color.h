#pragma once

#include <QColor>

namespace vm {

// An opaque sRGB colour with components 0 … 1, as the looks' tables give them.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;

    QColor toQColor(double alpha = 1) const {
        return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
    }
    bool operator==(const Rgb&) const = default;
};

}  // namespace vm
