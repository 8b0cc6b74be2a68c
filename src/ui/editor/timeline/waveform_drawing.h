#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <utility>
#include <vector>

class QPainter;

namespace vm {

// The pieces the audio row and the compact waveform strip draw alike; each keeps its own
// sizes (bar pitch, gaps, margins), so only the rules live here.

// The waveform hue: sRGB (0.35, 0.84, 0.71) dark, (0.09, 0.55, 0.46) light.
QColor waveformHue(bool dark);
// Planned silence cuts: sRGB (0.93, 0.31, 0.31).
QColor cutRed();
// The system orange of the threshold lines.
QColor thresholdOrange(bool dark);

// Half-height of a bar for a level in dB: f = (level − floor) / −floor of `half`, at least
// 0.6 points; at or below the floor (or not a number) 0.6.
double levelHalfHeight(double levelDB, double floorDB, double half);
// Distance of a threshold line from the centre line: `half` × min((T − F) / −F, 1) for a
// threshold above the floor, else 0; a bar whose level equals the threshold reaches it.
double thresholdOffset(double thresholdDB, double floorDB, double half);
// Adds the bar (x, midY − hp, width, 2 hp) with corners min(hp, width / 2).
void addLevelBar(QPainterPath& path, double x, double midY, double width, double halfHeight);
// Two dashed lines (3 on, 3 off, 1 point) across `width` at midY ∓ offset.
void strokeThresholdLines(QPainter& painter, double width, double midY, double offset,
                          const QColor& color);

// Horizontal spans (x0, x1), in any order and either way round, merged into runs sorted
// by x: spans that overlap or lie less than `gap` apart become one run. A thousand cut
// marks on a long recording so become a few hundred shapes at most.
std::vector<std::pair<double, double>> mergedRuns(std::vector<std::pair<double, double>> spans,
                                                  double gap);

// Parallel 45-degree lines rising to the right over `rect`, `spacing` apart (at least 2),
// each from (x, maxY) to (x + height, minY) for x from floor((minX − height) / s) × s to
// maxX; empty for a rectangle without width or height.
QPainterPath diagonalHatch(const QRectF& rect, double spacing);

}  // namespace vm
