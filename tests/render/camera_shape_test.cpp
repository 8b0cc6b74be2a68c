#include <gtest/gtest.h>

#include <cmath>

#include "render/camera_shape.h"

namespace vm {
namespace {

void expectPoint(const QPointF& actual, double x, double y, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), x, tolerance);
    EXPECT_NEAR(actual.y(), y, tolerance);
}

struct Bounds {
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
};
Bounds boundsOf(const std::vector<QPointF>& points) {
    Bounds b;
    for (const QPointF& p : points) {
        b.minX = std::min(b.minX, p.x());
        b.maxX = std::max(b.maxX, p.x());
        b.minY = std::min(b.minY, p.y());
        b.maxY = std::max(b.maxY, p.y());
    }
    return b;
}

TEST(CameraShape, UnitOutlinesOfKnownShapes) {
    const auto circle = unitOutline(CameraShape::circle, 4);
    ASSERT_EQ(circle.size(), 4u);
    expectPoint(circle[0], 1, 0);
    expectPoint(circle[1], 0, 1);
    expectPoint(circle[2], -1, 0);
    expectPoint(circle[3], 0, -1);
    const auto squircle = unitOutline(CameraShape::squircle, 8);
    for (int i : {1, 3, 5, 7}) {
        EXPECT_NEAR(std::abs(squircle[i].x()), 0.848, 0.001);
        EXPECT_NEAR(std::abs(squircle[i].y()), 0.848, 0.001);
    }
    for (CameraShape shape : {CameraShape::organic, CameraShape::pebble}) {
        const Bounds b = boundsOf(unitOutline(shape, 720));
        EXPECT_NEAR(b.minX, -1, 1e-12);
        EXPECT_NEAR(b.maxX, 1, 1e-12);
        EXPECT_NEAR(b.minY, -1, 1e-12);
        EXPECT_NEAR(b.maxY, 1, 1e-12);
    }
    EXPECT_TRUE(unitOutline(CameraShape::rounded, 0).empty());
}

TEST(CameraShape, OutlinesFitTheirRectangle) {
    const CanvasRect rect{10, 20, 200, 100};
    for (CameraShape shape :
         {CameraShape::circle, CameraShape::squircle, CameraShape::organic, CameraShape::pebble}) {
        const Bounds b = boundsOf(outline(shape, rect, 720, 18));
        EXPECT_NEAR(b.minX, 10, 1e-9);
        EXPECT_NEAR(b.maxX, 210, 1e-9);
        EXPECT_NEAR(b.minY, 20, 0.01);
        EXPECT_NEAR(b.maxY, 120, 0.01);
    }
    // Rounded: inside the rectangle, and the points in a corner lie on its arc of radius 18.
    int onArcs = 0;
    for (const QPointF& p : outline(CameraShape::rounded, rect, 720, 18)) {
        EXPECT_GE(p.x(), 10 - 1e-9);
        EXPECT_LE(p.x(), 210 + 1e-9);
        EXPECT_GE(p.y(), 20 - 1e-9);
        EXPECT_LE(p.y(), 120 + 1e-9);
        const double cx = p.x() < 28 ? 28 : p.x() > 192 ? 192 : p.x();
        const double cy = p.y() < 38 ? 38 : p.y() > 102 ? 102 : p.y();
        if (cx != p.x() && cy != p.y()) {
            EXPECT_NEAR(std::hypot(p.x() - cx, p.y() - cy), 18, 1e-9);
            ++onArcs;
        }
    }
    EXPECT_GT(onArcs, 0);
}

TEST(CameraShape, RoundedRectangleRadiusLimits) {
    // A radius beyond half the shorter side makes a stadium: the ends are half circles.
    for (const QPointF& p : roundedRectOutline({0, 0, 200, 100}, 500, 360)) {
        const double cx = std::clamp(p.x(), 50.0, 150.0);
        EXPECT_NEAR(std::hypot(p.x() - cx, p.y() - 50), 50, 1e-9);
    }
    // Radius 0: the rectangle's border.
    for (const QPointF& p : roundedRectOutline({0, 0, 200, 100}, 0, 360)) {
        const bool onSide = std::abs(p.x()) < 1e-9 || std::abs(p.x() - 200) < 1e-9 ||
                            std::abs(p.y()) < 1e-9 || std::abs(p.y() - 100) < 1e-9;
        EXPECT_TRUE(onSide) << p.x() << "," << p.y();
    }
}

TEST(CameraShape, SupportPointsOfCirclesAndRoundedRectangles) {
    const auto circle = outline(CameraShape::circle, {0, 0, 100, 100}, 720, 0);
    const auto support = supportOutline(circle, 360);
    ASSERT_EQ(support.size(), 360u);
    for (size_t i = 0; i < support.size(); ++i)
        EXPECT_EQ(support[i], circle[2 * i]) << i;
    const auto rr = roundedRectSupport({10, 20, 200, 100}, 18, 4);
    expectPoint(rr[0], 210, 70);
    expectPoint(rr[1], 110, 120);
    expectPoint(rr[2], 10, 70);
    expectPoint(rr[3], 110, 20);
    EXPECT_TRUE(roundedRectSupport({0, 0, 1, 1}, 0, 0).empty());
}

TEST(CameraShape, BubbleSitsInTheChosenCornerOfTheVideo) {
    const CanvasGeometry g =
        CanvasGeometry::make({2880, 1800, true, std::nullopt, false, 0.07, 20, 2560});
    struct Case {
        CameraShape shape;
        PiPPosition position;
        CanvasRect rect;
    };
    const double w = 2201.6 * 0.24, margin = 0.03 * 2201.6;
    const Case cases[] = {
        {CameraShape::organic,
         PiPPosition::bottomRight,
         {179.2 + 2201.6 - margin - w, 112 + margin, w, w / 1.06}},
        {CameraShape::circle,
         PiPPosition::topLeft,
         {179.2 + margin, 112 + 1376 - margin - w, w, w}},
        {CameraShape::rounded,
         PiPPosition::bottomLeft,
         {179.2 + margin, 112 + margin, w, w * 9 / 16}},
        {CameraShape::pebble,
         PiPPosition::topRight,
         {179.2 + 2201.6 - margin - w, 112 + 1376 - margin - w / 1.04, w, w / 1.04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.position));
        const CanvasRect r = bubbleRect(g, c.shape, c.position, 0.24);
        EXPECT_NEAR(r.x, c.rect.x, 1e-9);
        EXPECT_NEAR(r.y, c.rect.y, 1e-9);
        EXPECT_NEAR(r.width, c.rect.width, 1e-9);
        EXPECT_NEAR(r.height, c.rect.height, 1e-9);
    }
}

TEST(ShapeRaster, TriangleBoxGrowsByOutsetAndTwoAndTakesTheGradient) {
    const std::vector<QPointF> triangle{{10.5, 10.2}, {60.3, 10.2}, {35, 50.7}};
    const std::vector<Rgb> colors{{1, 0, 0}, {0, 0, 1}};
    const auto shape = fillShape(triangle, 3, colors);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->box, (CanvasRect{5, 5, 61, 51}));  // 5.5 … 65.3 and 5.2 … 55.7, widened
    EXPECT_EQ(shape->image.size(), QSize(61, 51));
    // Top of the triangle (upper rows) is nearer the red end; its lower-right nearer blue.
    const QRgb top = shape->image.pixel(30, 8);
    const QRgb lowerRight = shape->image.pixel(55, 47);
    EXPECT_GT(qRed(top), qBlue(top));
    EXPECT_GT(qBlue(lowerRight), qRed(lowerRight));
    EXPECT_EQ(qAlpha(shape->image.pixel(30, 30)), 255);
    EXPECT_EQ(qAlpha(shape->image.pixel(1, 1)), 0) << "outside the grown shape";
    // Without colours the shape is a white mask; the outset adds coverage around it.
    const auto mask = fillShape(triangle, 0, {});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->image.pixel(30, 30), qRgba(255, 255, 255, 255));
}

TEST(ShapeRaster, LargeShapesAreDrawnSmallerButCoverTheirWholeBox) {
    const auto points = outline(CameraShape::circle, {0, 0, 2560, 1440}, 360, 0);
    const auto shape = fillShape(points, 0, {}, 1280);
    ASSERT_TRUE(shape);
    EXPECT_NEAR(shape->scale, 1280.0 / 2564, 1e-12);
    EXPECT_EQ(shape->box.width, 2564);
    EXPECT_EQ(shape->image.width(), 1280);
    EXPECT_FALSE(fillShape(std::vector<QPointF>{{0, 0}, {1, 1}}, 0, {}));
    EXPECT_FALSE(fillShape(outline(CameraShape::circle, {0, 0, 30000, 10}, 36, 0), 0, {}));
}

}  // namespace
}  // namespace vm
