#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "ui/kit/rounded_rect_fill.h"

namespace vm {
namespace {

QImage blank(QSize size, double dpr = 1) {
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Largest difference of alpha between two images, and the mean over all pixels.
std::pair<int, double> alphaDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            int d = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            worst = std::max(worst, d);
            sum += d;
        }
    return {worst, sum / (a.width() * a.height())};
}

// The filler stands in for the painter's antialiased rounded rectangles in the timeline
// rows, so it must look the same: waveform bars (thin, fractional, corners of half their
// width), clip blocks (radius 7, elliptical when narrower) and their outlines, at 1× and 2×.
// Edges match to a few levels; the painter draws thin curved strokes a little lighter
// than their area, so single corner pixels of an outline may differ by up to a third.
TEST(RoundedRectFill, MatchesThePaintersShapes) {
    struct Case {
        const char* name;
        RoundedRect shape;
        double dpr;
    };
    const Case cases[] = {
        {"bar", {QRectF(3.3, 6.2, 2.1, 17.5), 1.05}, 1},
        {"short bar", {QRectF(10.7, 14.4, 2.1, 1.2), 0.6}, 1},
        {"block", {QRectF(1.5, 0, 37.25, 42), 7}, 1},
        {"narrow block", {QRectF(20.5, 0, 5.2, 42), 7}, 1},
        {"block at 2x", {QRectF(1.5, 0, 37.25, 42), 7}, 2},
        {"outline", {QRectF(1.5, 0.5, 37.25, 41), 7, 1}, 1},
        {"thick outline", {QRectF(4.5, 2.5, 30, 36), 7, 2.5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage ours = blank(QSize(48, 44), c.dpr);
        fillRoundedRects(ours, {c.shape}, Qt::black);
        QImage painter = blank(QSize(48, 44), c.dpr);
        QPainter p(&painter);
        p.setRenderHint(QPainter::Antialiasing);
        if (c.shape.lineWidth > 0) {
            p.setPen(QPen(Qt::black, c.shape.lineWidth));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
        }
        p.drawRoundedRect(c.shape.rect, c.shape.radius, c.shape.radius);
        p.end();
        auto [worst, mean] = alphaDifference(ours, painter);
        EXPECT_LE(worst, 96);
        EXPECT_LE(mean, 2.0);
    }
}

TEST(RoundedRectFill, BlendsOverWhatIsThereAndClipsToTheImage) {
    QImage image = blank(QSize(10, 10));
    image.fill(QColor(0, 0, 255, 255));
    // Half-transparent red over opaque blue, partly outside the image.
    fillRoundedRects(image, {{QRectF(-5, 2, 10, 4), 0}}, QColor(255, 0, 0, 128));
    QColor inside = image.pixelColor(2, 3);
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_NEAR(inside.red(), 128, 2);
    EXPECT_NEAR(inside.blue(), 127, 2);
    EXPECT_EQ(image.pixelColor(6, 3), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(2, 7), QColor(0, 0, 255));
    // Half a pixel of coverage on each fractional edge.
    QImage edge = blank(QSize(4, 4));
    fillRoundedRects(edge, {{QRectF(0.5, 0, 2, 4), 0}}, Qt::black);
    EXPECT_NEAR(qAlpha(edge.pixel(0, 1)), 128, 1);
    EXPECT_EQ(qAlpha(edge.pixel(1, 1)), 255);
    EXPECT_NEAR(qAlpha(edge.pixel(2, 1)), 128, 1);
    EXPECT_EQ(qAlpha(edge.pixel(3, 1)), 0);
}

}  // namespace
}  // namespace vm
