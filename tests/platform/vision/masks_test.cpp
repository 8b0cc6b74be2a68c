#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/vision/masks.h"

namespace vm::vision {
namespace {

std::array<std::uint8_t, 256> identity() {
    std::array<std::uint8_t, 256> curve{};
    for (int v = 0; v < 256; ++v)
        curve[std::size_t(v)] = std::uint8_t(v);
    return curve;
}

// Bright left part up to `edge`, dark right part; `noise` adds a fine texture to the dark
// part (a patterned wall).
QImage picture(int width, int height, int edge, bool noise = false) {
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int level = x < edge ? 220 : 60;
            if (noise && x >= edge)
                level += ((x * 7 + y * 13) % 5) * 3;
            out.setPixel(x, y, qRgb(level, level, level));
        }
    return out;
}

// The share of the bright part in each block of a coarse map `cells` wide.
QImage coarseCoverage(int cells, int rows, int width, int edge) {
    QImage out(cells, rows, QImage::Format_Grayscale8);
    const double block = double(width) / cells;
    for (int x = 0; x < cells; ++x) {
        const double lit = std::clamp((edge - x * block) / block, 0.0, 1.0);
        for (int y = 0; y < rows; ++y)
            out.scanLine(y)[x] = uchar(std::lround(lit * 255));
    }
    return out;
}

TEST(EdgeAware, CoarseEdgeLandsOnThePicturesEdge) {
    // Edges in the middle and near the ends of a coarse block of 40 pixels.
    for (const int edge : {500, 505, 535}) {
        SCOPED_TRACE(edge);
        const QImage mask = upsampleAlongEdges(coarseCoverage(32, 18, 1280, edge),
                                               picture(1280, 720, edge), identity());
        ASSERT_EQ(mask.size(), QSize(1280, 720));
        ASSERT_EQ(mask.format(), QImage::Format_Alpha8);
        const uchar* row = mask.constScanLine(360);
        EXPECT_GE(row[edge - 3], 230);
        EXPECT_LE(row[edge + 2], 25);
        // Far from the edge the coarse values stand.
        EXPECT_GE(row[100], 250);
        EXPECT_LE(row[1200], 5);
    }
}

TEST(EdgeAware, FlatRegionsKeepTheCoarseValuesAndTextureIsNotAnEdge) {
    const QImage mask = upsampleAlongEdges(coarseCoverage(32, 18, 1280, 640),
                                           picture(1280, 720, 640, true), identity());
    const uchar* row = mask.constScanLine(200);
    for (int x = 700; x < 1280; ++x)
        ASSERT_LE(row[x], 8) << x;
}

TEST(EdgeAware, CurveIsAppliedToEveryPixel) {
    std::array<std::uint8_t, 256> inverted{};
    for (int v = 0; v < 256; ++v)
        inverted[std::size_t(v)] = std::uint8_t(255 - v);
    const QImage mask =
        upsampleAlongEdges(coarseCoverage(16, 9, 640, 320), picture(640, 360, 320), inverted);
    EXPECT_LE(mask.constScanLine(100)[50], 5);
    EXPECT_GE(mask.constScanLine(100)[600], 250);
}

}  // namespace
}  // namespace vm::vision
