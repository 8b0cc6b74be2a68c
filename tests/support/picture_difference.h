#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace vm::testing {

// The largest difference between two colours in any one of red, green and blue.
inline int largestChannelDifference(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The differences between two colours in red, green and blue, added up.
inline int channelDifferenceSum(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Calls `visit(col, row)` for each pixel of two same-sized renderings of one window that
// differs by more than a rounding step in any channel.
template <typename Visit>
void forEachDifferingPixel(const QImage& a, const QImage& b, Visit visit) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 2 ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > 2 ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > 2)
                visit(col, row);
        }
    }
}

// How many pixels of two renderings of one window differ by more than a rounding step in
// any channel; pictures of different sizes differ everywhere.
inline int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int count = 0;
    forEachDifferingPixel(a, b, [&](int, int) { ++count; });
    return count;
}

// The smallest rectangle (in the pictures' pixels) holding every pixel that differs as
// differingPixels counts them; empty when none does or the sizes differ. For messages.
inline QRect differingArea(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return {};
    QRect area;
    forEachDifferingPixel(a, b, [&](int col, int row) { area |= QRect(col, row, 1, 1); });
    return area;
}

}  // namespace vm::testing
