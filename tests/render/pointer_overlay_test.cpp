#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

#include "image/pixels.h"
#include "render/pointer_effects.h"
#include "render/pointer_overlay.h"
#include "render/screen_pass.h"

namespace vm {
namespace {

constexpr int kSrcW = 960, kSrcH = 600;

EventsFile eventsAt(double x, double y) {
    EventsFile events;
    events.meta.pixelWidth = kSrcW;
    events.meta.pixelHeight = kSrcH;
    events.meta.scale = 1;
    events.meta.duration = 3;
    for (int i = 0; i <= 360; ++i)
        events.samples.push_back({i / 120.0, x, y});
    return events;
}

struct Box {
    double left = 1e9, top = 1e9, right = -1, bottom = -1, cx = 0, cy = 0;
    int count = 0;
};
// The pixels inside `area` that `pick` chooses.
template <class Pick>
Box boxOf(const QImage& image, Pick pick, QRect area) {
    Box b;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pick(image.pixel(x, y))) {
                b.left = std::min<double>(b.left, x);
                b.top = std::min<double>(b.top, y);
                b.right = std::max<double>(b.right, x + 1);
                b.bottom = std::max<double>(b.bottom, y + 1);
                b.cx += x + 0.5;
                b.cy += y + 0.5;
                ++b.count;
            }
    if (b.count) {
        b.cx /= b.count;
        b.cy /= b.count;
    }
    return b;
}
bool isRed(QRgb p) {
    return qRed(p) > 128 && qBlue(p) < 128;
}

class PointerOverlayTest : public testing::Test {
  protected:
    PointerOverlayTest()
        : geometry_(CanvasGeometry::make(
              {kSrcW, kSrcH, true, std::nullopt, false, 0.07, 20, std::nullopt})),
          layers_(CanvasLayers::make(
              geometry_, {BackgroundChoice::solid("white"), 0, false, WindowFrameStyle::none})) {}

    // A recorded 10 × 10 red cursor of 10 × 10 points with its hot spot in the middle.
    void addRedCursor(EventsFile& events) {
        QDir(folder_.path()).mkpath("cursors");
        QImage red(10, 10, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(folder_.filePath("cursors/0.png")));
        events.cursorShapes = std::vector<CursorShape>{{"cursors/0.png", 10, 10, 10, 10, 5, 5}};
        events.cursorTrack = std::vector<CursorSample>{{0, 0}};
    }

    QImage compose(const PointerOverlay& overlay, double t, const Viewport& view) {
        const QImage screen = image::makeColorImage(kSrcW, kSrcH, qRgba(0, 0, 255, 255));
        return ScreenPass{geometry_, layers_}.draw(
            screen, view, 1, nullptr, [&](QPainter& painter) { overlay.draw(painter, t, view); });
    }

    // The video's pixels away from its rounded corners: the blue screen and what lies on it.
    QRect video() const {
        return geometry_.videoRect.inImage(geometry_.canvasH)
            .toAlignedRect()
            .adjusted(12, 12, -12, -12);
    }

    QPointF expectedTip(const Viewport& view, double x, double y) {
        const CanvasPoint p = toCanvas(geometry_, view, x, y);
        return {p.x, geometry_.canvasH - p.y};
    }

    QTemporaryDir folder_;
    CanvasGeometry geometry_;
    CanvasLayers layers_;
};

TEST_F(PointerOverlayTest, RecordedCursorIsCentredOnThePointerAtTheZoom) {
    EventsFile events = eventsAt(300, 200);
    addRedCursor(events);
    PointerLook look;
    look.cursorSmoothing = 0;
    const PointerOverlay overlay(events, look, geometry_, folder_.path().toStdString());
    for (const Viewport& view :
         {viewportFor(kSrcW, kSrcH, 1, 480, 300), viewportFor(kSrcW, kSrcH, 2, 320, 220)}) {
        SCOPED_TRACE(testing::Message() << "z " << view.z);
        const Box red = boxOf(compose(overlay, 1, view), isRed, video());
        const QPointF tip = expectedTip(view, 300, 200);
        EXPECT_NEAR(red.cx, tip.x(), 0.75);
        EXPECT_NEAR(red.cy, tip.y(), 0.75);
        EXPECT_NEAR(red.right - red.left, 10 * view.z * geometry_.fit, 1.5);
    }
}

TEST_F(PointerOverlayTest, ClickSwellsTheCursorBy40PercentAfterAThirdOfItsPulse) {
    EventsFile events = eventsAt(400, 300);
    addRedCursor(events);
    events.clicks.push_back({1.0, 400, 300});
    PointerLook look;
    look.cursorSmoothing = 0;
    look.clickRipples = false;
    const PointerOverlay overlay(events, look, geometry_, folder_.path().toStdString());
    const Viewport view{1, 0, 0};
    const Box plain = boxOf(compose(overlay, 0.9, view), isRed, video());
    const Box swollen = boxOf(compose(overlay, 1.16, view), isRed, video());
    EXPECT_NEAR(plain.right - plain.left, 10 * geometry_.fit, 1.5);
    EXPECT_NEAR(swollen.right - swollen.left, 14 * geometry_.fit, 1.5);
}

TEST_F(PointerOverlayTest, ArrowTipIsTheHotSpotAndBadTrackEntriesShowIt) {
    EventsFile events = eventsAt(500, 250);
    addRedCursor(events);
    events.cursorTrack = std::vector<CursorSample>{{0, 7}};  // no such shape
    PointerLook look;
    look.cursorSmoothing = 0;
    const PointerOverlay overlay(events, look, geometry_, folder_.path().toStdString());
    EXPECT_EQ(overlay.activeCursor(1).image.size(), PointerOverlay::arrow(1).image.size());
    const Viewport view = viewportFor(kSrcW, kSrcH, 2, 500, 250);
    const Box arrow = boxOf(
        compose(overlay, 1, view), [](QRgb p) { return p != qRgba(0, 0, 255, 255); }, video());
    const QPointF tip = expectedTip(view, 500, 250);
    const double k = view.z * geometry_.fit;
    // The outline reaches half a point beyond the tip at (1, 1) points.
    EXPECT_NEAR(arrow.left, tip.x() - 0.5 * k, 1.5);
    EXPECT_NEAR(arrow.top, tip.y() - 0.5 * k, 1.5);
    EXPECT_GT(arrow.bottom - arrow.top, 18 * k);
}

TEST_F(PointerOverlayTest, RipplesNeedNoPointerSamplesAndHiddenCursorsDrawNothing) {
    EventsFile events = eventsAt(0, 0);
    events.samples.clear();
    events.clicks.push_back({1.0, 480, 300});
    PointerLook look;
    const PointerOverlay overlay(events, look, geometry_, std::nullopt);
    EXPECT_FALSE(overlay.cursorPosition(1));
    const Viewport view{1, 0, 0};
    const QPointF centre = expectedTip(view, 480, 300);
    const QRgb ring = compose(overlay, 1.25, view).pixel(int(centre.x()), int(centre.y()));
    // Half a ripple in: white at opacity 0.19 over blue.
    EXPECT_NEAR(qRed(ring), 0.19 * 255, 3);
    EXPECT_EQ(compose(overlay, 1.6, view).pixel(int(centre.x()), int(centre.y())),
              qRgba(0, 0, 255, 255));

    EventsFile pointed = eventsAt(480, 300);
    look.hideCursor = true;
    look.clickRipples = false;
    const PointerOverlay hidden(pointed, look, geometry_, std::nullopt);
    const Box drawn = boxOf(
        compose(hidden, 1, view), [](QRgb p) { return p != qRgba(0, 0, 255, 255); }, video());
    EXPECT_EQ(drawn.count, 0);
}

TEST_F(PointerOverlayTest, SpotlightDimsAwayFromThePointer) {
    PointerLook look;
    look.cursorSmoothing = 0;
    look.hideCursor = true;
    look.cursorSpotlight = true;
    look.spotlightDim = 0.5;
    const PointerOverlay overlay(eventsAt(480, 300), look, geometry_, std::nullopt);
    const QImage out = compose(overlay, 1, {1, 0, 0});
    const QPointF centre = expectedTip({1, 0, 0}, 480, 300);
    const double m = std::min(geometry_.canvasW, geometry_.canvasH);
    EXPECT_EQ(out.pixel(int(centre.x()), int(centre.y())), qRgba(0, 0, 255, 255));
    EXPECT_NEAR(qBlue(out.pixel(int(centre.x() + 0.36 * m), int(centre.y()))), 0.5 * 255, 3);
}

TEST_F(PointerOverlayTest, ClicksRepeatedInTheLogDrawOnceAndAFrameDrawsFewRipples) {
    const Viewport view{1, 0, 0};
    PointerLook look;
    look.hideCursor = true;
    EventsFile once = eventsAt(480, 300);
    once.clicks.push_back({1, 480, 300});
    EventsFile repeated = once;
    repeated.clicks.assign(1'000'000, ClickEvent{1, 480, 300});
    const PointerOverlay one(once, look, geometry_, std::nullopt);
    const PointerOverlay many(repeated, look, geometry_, std::nullopt);
    EXPECT_EQ(many.recentClicks(1.2, kRippleWindow).size(), 1u);
    EXPECT_EQ(compose(many, 1.2, view), compose(one, 1.2, view));

    // Clicks at as many different times and places in one ripple's time: the newest draw.
    EventsFile crowded = eventsAt(480, 300);
    for (int i = 0; i < 100'000; ++i)
        crowded.clicks.push_back({1 + i * 1e-6, double(i % kSrcW), double(i % kSrcH)});
    const PointerOverlay busy(crowded, look, geometry_, std::nullopt);
    const auto drawn = busy.recentClicks(1.2, kRippleWindow);
    ASSERT_EQ(drawn.size(), PointerOverlay::kMostRipples);
    EXPECT_EQ(drawn.back().t, crowded.clicks.back().t);
    EXPECT_LT(drawn.front().t, drawn.back().t);
}

}  // namespace
}  // namespace vm
