#include "ui/editor/timeline/waveform_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {

QColor waveformHue(bool dark) {
    return dark ? QColor::fromRgbF(0.35f, 0.84f, 0.71f) : QColor::fromRgbF(0.09f, 0.55f, 0.46f);
}

QColor cutRed() {
    return QColor::fromRgbF(0.93f, 0.31f, 0.31f);
}

QColor thresholdOrange(bool dark) {
    return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

double levelHalfHeight(double levelDB, double floorDB, double half) {
    if (!(levelDB > floorDB))
        return 0.6;
    double f = (levelDB - floorDB) / -floorDB;
    return f < 1 ? std::max(f * half, 0.6) : std::max(half, 0.6);
}

double thresholdOffset(double thresholdDB, double floorDB, double half) {
    double f = thresholdDB > floorDB ? std::min((thresholdDB - floorDB) / -floorDB, 1.0) : 0.0;
    return half * f;
}

void addLevelBar(QPainterPath& path, double x, double midY, double width, double halfHeight) {
    double corner = std::min(halfHeight, width / 2);
    path.addRoundedRect(QRectF(x, midY - halfHeight, width, 2 * halfHeight), corner, corner);
}

void strokeThresholdLines(QPainter& p, double width, double midY, double offset,
                          const QColor& color) {
    QPen pen(color, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3, 3});
    pen.setMiterLimit(10);
    p.save();
    p.setPen(pen);
    p.drawLine(QPointF(0, midY - offset), QPointF(width, midY - offset));
    p.drawLine(QPointF(0, midY + offset), QPointF(width, midY + offset));
    p.restore();
}

std::vector<std::pair<double, double>> mergedRuns(std::vector<std::pair<double, double>> spans,
                                                  double gap) {
    for (auto& [a, b] : spans)
        if (b < a)
            std::swap(a, b);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> runs;
    for (const auto& span : spans) {
        if (!runs.empty() && span.first < runs.back().second + gap)
            runs.back().second = std::max(runs.back().second, span.second);
        else
            runs.push_back(span);
    }
    return runs;
}

QPainterPath diagonalHatch(const QRectF& r, double spacing) {
    QPainterPath path;
    if (!(r.width() > 0) || !(r.height() > 0))
        return path;
    double s = std::max(spacing, 2.0);
    for (double x = std::floor((r.left() - r.height()) / s) * s; x <= r.right(); x += s) {
        path.moveTo(x, r.bottom());
        path.lineTo(x + r.height(), r.top());
    }
    return path;
}

}  // namespace vm
