#include <gtest/gtest.h>

#include "image/blend.h"
#include "image/color_matrix.h"
#include "image/pixellate.h"
#include "image/pixels.h"

namespace vm::image {
namespace {

// Opaque grey levels v(x, y) = x + 10 y, in every colour channel.
QImage ramp(int width, int height) {
    QImage image = makeColorImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x + 10 * y, x + 10 * y, x + 10 * y, 255));
    return image;
}

void expectNear(QRgb actual, QRgb expected, int tolerance) {
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance);
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance);
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance);
    EXPECT_NEAR(qAlpha(actual), qAlpha(expected), tolerance);
}

TEST(Pixellate, CellsHoldTheMeanOfTheirPixelsAnchoredBottomLeft) {
    // A 5 × 5 area with cells of 3: the bottom-left cell is full (x 0…2, y 2…4), the cells
    // along the top (y 0…1) and right (x 3…4) edges are partial.
    QImage image = ramp(5, 5);
    pixellate(image, image.rect(), 3.0);
    struct Case {
        int x, y;
        int mean;  // mean of x + 10 y over the cell
    };
    for (const Case& c :
         {Case{0, 4, 31}, Case{2, 2, 31}, Case{4, 3, 34}, Case{1, 0, 6}, Case{4, 1, 9}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(qBlue(image.pixel(c.x, c.y)), c.mean);
        EXPECT_EQ(qAlpha(image.pixel(c.x, c.y)), 255);
    }
}

TEST(Pixellate, OnlyTheAreaChangesAndItsCellsStartAtItsCorner) {
    QImage image = ramp(12, 10);
    const QImage before = image.copy();
    const QRect area(3, 2, 4, 4);  // x 3…6, y 2…5: four 2 × 2 cells
    pixellate(image, area, 2.0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            if (!area.contains(x, y)) {
                ASSERT_EQ(image.pixel(x, y), before.pixel(x, y));
                continue;
            }
            const int cellX = 3 + (x - 3) / 2 * 2;
            const int cellY = 2 + (y - 2) / 2 * 2;
            // Mean of a 2 × 2 cell of x + 10 y: its centre's value, rounded half up.
            const int mean = (4 * (cellX + 10 * cellY) + 22 + 2) / 4;
            ASSERT_EQ(qBlue(image.pixel(x, y)), mean) << x << "," << y;
        }
}

TEST(ColorMatrix, IdentityKeepsPixelsAndGreyscaleGivesLuma) {
    struct Case {
        QRgb input;
        ColorMatrix matrix;
        QRgb expected;
    };
    const Case cases[] = {
        {qRgba(200, 100, 50, 255), ColorMatrix::identity(), qRgba(200, 100, 50, 255)},
        {qRgba(60, 30, 10, 128), ColorMatrix::identity(), qRgba(60, 30, 10, 128)},
        {qRgba(255, 0, 0, 255), ColorMatrix::greyscale(), qRgba(54, 54, 54, 255)},
        {qRgba(0, 255, 0, 255), ColorMatrix::greyscale(), qRgba(182, 182, 182, 255)},
        // Half-transparent red: luma of the unpremultiplied colour, premultiplied again.
        {qRgba(128, 0, 0, 128), ColorMatrix::greyscale(), qRgba(27, 27, 27, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.input);
        QImage image = makeColorImage(3, 2, c.input);
        applyColorMatrix(image, c.matrix);
        const QRgb out = image.pixel(2, 1);
        EXPECT_NEAR(qRed(out), qRed(c.expected), 1);
        EXPECT_NEAR(qGreen(out), qGreen(c.expected), 1);
        EXPECT_NEAR(qBlue(out), qBlue(c.expected), 1);
        EXPECT_EQ(qAlpha(out), qAlpha(c.expected));
    }
}

TEST(ColorMatrix, ShadowMatrixTurnsAShapeBlackAtHalfItsAlpha) {
    ColorMatrix shadow;
    shadow.r = shadow.g = shadow.b = {0, 0, 0, 0};
    shadow.a = {0, 0, 0, 0.5f};
    QImage image = makeColorImage(2, 2, qRgba(255, 255, 255, 255));
    applyColorMatrix(image, shadow);
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 128));
}

TEST(ColorMatrix, OpacityAndBrightnessScalePremultipliedColour) {
    QImage faded = makeColorImage(2, 2, qRgba(200, 100, 50, 200));
    multiplyAlpha(faded, 0.5f);
    EXPECT_EQ(faded.pixel(1, 1), qRgba(100, 50, 25, 100));
    QImage darker = makeColorImage(2, 2, qRgba(200, 100, 50, 200));
    scaleBrightness(darker, 0.5f);
    EXPECT_EQ(darker.pixel(1, 1), qRgba(100, 50, 25, 200));
    QImage brighter = makeColorImage(2, 2, qRgba(200, 100, 50, 200));
    scaleBrightness(brighter, 2.0f);
    EXPECT_EQ(brighter.pixel(1, 1), qRgba(200, 200, 100, 200)) << "never above alpha";
}

TEST(BlendWithMask, CoverageMixesSourceOverTarget) {
    QImage target = makeColorImage(6, 4, qRgba(0, 0, 200, 255));
    QImage source = makeColorImage(3, 2, qRgba(100, 0, 0, 255));
    QImage mask = makeMask(3, 2);
    mask.scanLine(0)[0] = 255;
    mask.scanLine(0)[1] = 128;
    mask.scanLine(1)[2] = 255;
    blendWithMask(target, QPoint(4, 3), source, mask);  // only the top-left of it fits
    EXPECT_EQ(target.pixel(4, 3), qRgba(100, 0, 0, 255));
    expectNear(target.pixel(5, 3), qRgba(50, 0, 100, 255), 1);
    EXPECT_EQ(target.pixel(3, 3), qRgba(0, 0, 200, 255));
    blendWithMask(target, QPoint(0, 0), source, mask, 0.5f);
    expectNear(target.pixel(0, 0), qRgba(50, 0, 100, 255), 1);
    EXPECT_EQ(target.pixel(0, 1), qRgba(0, 0, 200, 255)) << "zero coverage keeps the target";
}

TEST(FillWithMask, BlackThroughAShadowMaskDarkensByItsCoverage) {
    struct Case {
        unsigned char coverage;
        float opacity;
        QRgb color;
        QRgb target;
        QRgb expected;
    };
    const Case cases[] = {
        {255, 1.0f, qRgba(0, 0, 0, 255), qRgba(200, 100, 50, 255), qRgba(0, 0, 0, 255)},
        {128, 1.0f, qRgba(0, 0, 0, 255), qRgba(200, 100, 50, 255), qRgba(100, 50, 25, 255)},
        {255, 0.5f, qRgba(0, 0, 0, 255), qRgba(200, 100, 50, 255), qRgba(100, 50, 25, 255)},
        {255, 1.0f, qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255),
         qRgba(255, 255, 255, 255)},
        {255, 1.0f, qRgba(60, 60, 60, 128), qRgba(0, 0, 200, 255), qRgba(60, 60, 160, 255)},
        {0, 1.0f, qRgba(0, 0, 0, 255), qRgba(200, 100, 50, 255), qRgba(200, 100, 50, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.coverage) << " at " << c.opacity);
        QImage target = makeColorImage(3, 3, c.target);
        fillWithMask(target, QPoint(1, 1), makeMask(4, 4, c.coverage), c.color, c.opacity);
        expectNear(target.pixel(2, 2), c.expected, 1);
        EXPECT_EQ(target.pixel(0, 0), c.target) << "outside the placed mask";
    }
}

}  // namespace
}  // namespace vm::image
