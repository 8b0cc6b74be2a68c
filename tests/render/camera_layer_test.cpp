#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "image/blur.h"
#include "image/pixels.h"
#include "render/background_presets.h"
#include "render/camera_layer.h"

namespace vm {
namespace {

constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kRed = 0xffff0000;

// 960 × 540 canvas that is just the video (uiScale 0.5): the circle bubble of width
// 0.24 × 960 = 230.4 sits 28.8 pixels in from the lower right corner.
CanvasGeometry videoOnly() {
    CanvasInput input;
    input.srcW = 960;
    input.srcH = 540;
    input.background = false;
    return CanvasGeometry::make(input);
}

// The same recording on a background with padding: the block is (67.2, 37.8, 825.6, 464.4)
// with corner radius 10.
CanvasGeometry padded() {
    CanvasInput input;
    input.srcW = 960;
    input.srcH = 540;
    return CanvasGeometry::make(input);
}

CameraLook plainCircle() {
    CameraLook look;
    look.shape = CameraShape::circle;
    look.border = CameraBorder::none;
    look.shadow = false;
    return look;
}

QImage canvasOf(const CanvasGeometry& g, QRgb color = kBlue) {
    return image::makeColorImage(g.canvasW, g.canvasH, color);
}

// The pixel at a canvas point (origin lower left).
QRgb at(const QImage& picture, double x, double y) {
    return picture.pixel(int(std::floor(x)), int(std::floor(picture.height() - y)));
}

QImage solid(int w, int h, QRgb color) {
    return image::makeColorImage(w, h, color);
}

TEST(CameraLayerGeometry, PopInMorphRimAndFit) {
    EXPECT_DOUBLE_EQ(popInScale(0.5), 0.8);
    EXPECT_DOUBLE_EQ(popInScale(1), 1);
    EXPECT_EQ(cameraForm(0), CameraForm::bubble);
    EXPECT_EQ(cameraForm(0.0009), CameraForm::bubble);
    EXPECT_EQ(cameraForm(0.001), CameraForm::morph);
    EXPECT_EQ(cameraForm(0.999), CameraForm::morph);
    EXPECT_EQ(cameraForm(0.9991), CameraForm::fullFrame);

    const CanvasRect bubble{700, 30, 200, 200}, full{0, 0, 960, 540};
    struct RectCase {
        double k, b;
        CanvasRect expected;
    };
    for (const RectCase& c : std::vector<RectCase>{
             {1, 0, bubble},
             {1, 1, full},
             {1, 0.5, {350, 15, 580, 370}},
             {0.8, 0, {720, 50, 160, 160}},
             {0.8, 0.5, {360, 25, 560, 350}},
         }) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " b " << c.b);
        const CanvasRect r = morphRect(bubble, full, c.k, c.b);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9);
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }

    struct RimCase {
        double width, b;
        std::optional<double> opacity;
    };
    for (const RimCase& c : std::vector<RimCase>{{2.5, 0.5, 0.25},
                                                 {2.5, 0.1, 0.81},
                                                 {2.5, 0.85, 0.0225},
                                                 {2.5, 0.86, std::nullopt},
                                                 {2.5, 0.9, std::nullopt},
                                                 {0.25, 0.5, std::nullopt},
                                                 {0, 0.2, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " b " << c.b);
        const auto opacity = morphRimOpacity(c.width, c.b);
        ASSERT_EQ(opacity.has_value(), c.opacity.has_value());
        if (opacity) {
            EXPECT_NEAR(*opacity, *c.opacity, 1e-12);
        }
    }

    // A 16:9 frame in a square is scaled to the square's height and cut left and right.
    const CanvasRect fitted = fillRect(1280, 720, {10, 20, 100, 100});
    EXPECT_NEAR(fitted.height, 100, 1e-9);
    EXPECT_NEAR(fitted.width, 177.777, 1e-3);
    EXPECT_NEAR(fitted.midX(), 60, 1e-9);
    EXPECT_NEAR(fitted.y, 20, 1e-9);

    const std::vector<QPointF> from{{0, 0}, {10, 0}, {10, 10}};
    const std::vector<QPointF> to{{100, 100}, {200, 100}};
    const auto points = morphPoints(from, to, 0.5, QPointF(10, 10), 0.5);
    ASSERT_EQ(points.size(), 2u) << "as many as the shorter list";
    EXPECT_EQ(points[0], QPointF(52.5, 52.5));  // (5, 5) halfway to (100, 100)
    EXPECT_EQ(points[1], QPointF(105, 52.5));   // (10, 5) halfway to (200, 100)

    EXPECT_EQ(sceneKey("midnight", 1280, 720), "midnight-1280x720");
    EXPECT_EQ(sceneKey("ocean", 1280.9, 719.99), "ocean-1280x719");
    EXPECT_NEAR(backdropBlurSigma(1280), 23.27, 0.01);
}

TEST(CameraLayer, BubbleRectanglesPerShapeAndCorner) {
    struct Case {
        CameraShape shape;
        PiPPosition position;
        CanvasRect expected;
    };
    using S = CameraShape;
    using P = PiPPosition;
    const double w = 230.4, m = 28.8;
    for (const Case& c : std::vector<Case>{
             {S::circle, P::bottomRight, {960 - m - w, m, w, w}},
             {S::squircle, P::bottomLeft, {m, m, w, w}},
             {S::organic, P::topLeft, {m, 540 - m - w / 1.06, w, w / 1.06}},
             {S::pebble, P::topRight, {960 - m - w, 540 - m - w / 1.04, w, w / 1.04}},
             {S::rounded, P::bottomRight, {960 - m - w, m, w, w * 9 / 16}},
         }) {
        SCOPED_TRACE(testing::Message() << int(c.shape) << " at " << int(c.position));
        CameraLook look;
        look.shape = c.shape;
        look.position = c.position;
        const CameraLayer layer(videoOnly(), look);
        EXPECT_NEAR(layer.pipRect().x, c.expected.x, 1e-9);
        EXPECT_NEAR(layer.pipRect().y, c.expected.y, 1e-9);
        EXPECT_NEAR(layer.pipRect().width, c.expected.width, 1e-9);
        EXPECT_NEAR(layer.pipRect().height, c.expected.height, 1e-9);
        EXPECT_DOUBLE_EQ(layer.borderWidth(), 2.5);
    }
    EXPECT_DOUBLE_EQ(CameraLayer(videoOnly(), plainCircle()).borderWidth(), 0);
}

struct Probe {
    double radius;  // share of the bubble's radius
    bool inside;
};

TEST(CameraLayer, CircleBubbleIsTransparentOutsideItsCircle) {
    const CanvasGeometry g = videoOnly();
    const CameraLayer layer(g, plainCircle());
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, solid(64, 36, kRed), {1, 1, 0});
    const CanvasRect& r = layer.pipRect();
    const double radius = r.width / 2;
    for (const Probe& p :
         std::vector<Probe>{{0, true}, {0.5, true}, {0.95, true}, {1.05, false}, {1.1, false}}) {
        for (int direction = 0; direction < 8; ++direction) {
            const double angle = direction * std::numbers::pi / 4 + 0.1;
            const double x = r.midX() + std::cos(angle) * p.radius * radius;
            const double y = r.midY() + std::sin(angle) * p.radius * radius;
            SCOPED_TRACE(testing::Message() << p.radius << " at direction " << direction);
            EXPECT_EQ(at(picture, x, y), p.inside ? kRed : kBlue);
        }
    }
    EXPECT_EQ(at(picture, 5, 5), kBlue);
}

TEST(CameraLayer, HalfCameraWeightDrawsTheBubbleAtEightyPercentAndHalfStrength) {
    const CanvasGeometry g = videoOnly();
    CameraLook look = plainCircle();
    look.border = CameraBorder::white;
    const CameraLayer layer(g, look);
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, solid(64, 36, kRed), {1, 0.5, 0});
    const CanvasRect& r = layer.pipRect();
    const double radius = r.width / 2;
    // The rim is the grown outline filled, so at half strength it shows through the
    // half-strength picture: red over (white over blue), each at one half.
    for (double share : {0.0, 0.4, 0.7}) {
        SCOPED_TRACE(share);
        const QRgb inside = at(picture, r.midX() + share * radius, r.midY());
        EXPECT_NEAR(qRed(inside), 191, 5);
        EXPECT_NEAR(qGreen(inside), 62, 6);
        EXPECT_NEAR(qBlue(inside), 127, 3);
    }
    // The rim band (white, 2.5 pixels at half strength) lies just outside 80 % of the radius.
    const QRgb rim = at(picture, r.midX() + 0.8 * radius + 1.2, r.midY());
    EXPECT_NEAR(qGreen(rim), 110, 25);
    EXPECT_GT(qBlue(rim), 240);
    EXPECT_EQ(at(picture, r.midX() + 0.8 * radius + 6, r.midY()), kBlue);
    EXPECT_EQ(at(picture, r.midX() + 0.9 * radius, r.midY()), kBlue);
}

TEST(CameraLayer, RimBandSurroundsTheBubble) {
    const CanvasGeometry g = videoOnly();
    CameraLook look = plainCircle();
    look.border = CameraBorder::white;
    const CameraLayer layer(g, look);
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, solid(64, 36, kRed), {1, 1, 0});
    const CanvasRect& r = layer.pipRect();
    const double radius = r.width / 2;
    for (int direction = 0; direction < 8; ++direction) {
        SCOPED_TRACE(direction);
        const double angle = direction * std::numbers::pi / 4 + 0.2;
        auto probe = [&](double distance) {
            return at(picture, r.midX() + std::cos(angle) * distance,
                      r.midY() + std::sin(angle) * distance);
        };
        const QRgb band = probe(radius + 1.2);
        EXPECT_GT(qRed(band), 200);
        EXPECT_GT(qGreen(band), 200);
        EXPECT_EQ(probe(radius + 5), kBlue);
        EXPECT_EQ(probe(radius - 3), kRed);
    }
}

TEST(CameraLayer, ShadowDarkensBelowTheBubble) {
    const CanvasGeometry g = videoOnly();
    CameraLook look = plainCircle();
    look.shadow = true;
    const CameraLayer layer(g, look);
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, solid(64, 36, kRed), {1, 1, 0});
    const CanvasRect& r = layer.pipRect();
    EXPECT_LT(qBlue(at(picture, r.midX(), r.y - 3)), 215);
    EXPECT_GT(qBlue(at(picture, r.midX(), r.maxY() + 20)), qBlue(at(picture, r.midX(), r.y - 3)))
        << "the shadow falls downwards";
    EXPECT_EQ(at(picture, r.midX(), r.midY()), kRed);
}

TEST(CameraLayer, WideFrameFillsTheBubbleByHeightUprightAndUnmirrored) {
    const CanvasGeometry g = videoOnly();
    const CameraLayer layer(g, plainCircle());
    // Quadrants of a 16:9 frame (rows from the top): green | red over yellow | white.
    QImage frame = solid(160, 90, 0xffffffff);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            frame.setPixel(
                x, y, y < 45 ? (x < 80 ? 0xff00ff00 : kRed) : (x < 80 ? 0xffffff00 : 0xffffffff));
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, frame, {1, 1, 0});
    const CanvasRect& r = layer.pipRect();
    const double q = r.width / 4;
    EXPECT_EQ(at(picture, r.midX() - q, r.midY() + q), 0xff00ff00u);
    EXPECT_EQ(at(picture, r.midX() + q, r.midY() + q), kRed);
    EXPECT_EQ(at(picture, r.midX() - q, r.midY() - q), 0xffffff00u);
    EXPECT_EQ(at(picture, r.midX() + q, r.midY() - q), 0xffffffffu);
    // Scaled to the bubble's height: the frame's top edge is at the bubble's top.
    EXPECT_EQ(at(picture, r.midX() - 2, r.maxY() - 3), 0xff00ff00u);
}

TEST(CameraLayer, FullFrameFillsTheRoundedBlockWithoutRim) {
    const CanvasGeometry g = padded();
    CameraLook look;
    look.shadow = false;  // the default aurora rim stays on
    const CameraLayer layer(g, look);
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, solid(64, 36, kRed), {0, 1, 1});
    const CanvasRect& block = layer.cameraFullRect();
    EXPECT_EQ(block, g.block);
    EXPECT_EQ(at(picture, block.midX(), block.midY()), kRed);
    EXPECT_EQ(at(picture, block.x + 1, block.midY()), kRed);
    EXPECT_EQ(at(picture, block.x - 2, block.midY()), kBlue) << "no rim around the full frame";
    EXPECT_EQ(at(picture, block.maxX() + 2, block.maxY() - 30), kBlue);
    // Rounded corners (radius 10): the very corner shows the picture beneath.
    EXPECT_EQ(at(picture, block.x + 0.5, block.y + 0.5), kBlue);
    EXPECT_EQ(at(picture, block.x + 10, block.y + 10), kRed);
}

TEST(CameraLayer, MorphHalfwaySitsBetweenBubbleAndFullFrameAndItsRimFades) {
    const CanvasGeometry g = padded();
    CameraLook look = plainCircle();
    look.border = CameraBorder::white;
    const CameraLayer layer(g, look);
    auto whitish = [](const QImage& picture, int least) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGreen(picture.pixel(x, y)) >= least)
                    ++count;
        return count;
    };
    QImage half = canvasOf(g);
    layer.drawCameraLayer(half, solid(64, 36, kRed), {0.5, 1, 0.5});
    const CanvasRect mid = morphRect(layer.pipRect(), layer.cameraFullRect(), 1, 0.5);
    EXPECT_EQ(at(half, mid.midX(), mid.midY()), kRed);
    EXPECT_EQ(at(half, mid.midX(), mid.maxY() - 20), kRed);
    EXPECT_EQ(at(half, 3, 3), kBlue);
    EXPECT_EQ(at(half, mid.midX(), mid.maxY() + 8), kBlue);
    // The rim at a quarter of its strength: white over blue gives a green of about 64.
    EXPECT_GT(whitish(half, 40), 100);
    EXPECT_EQ(whitish(half, 90), 0);

    QImage late = canvasOf(g);
    layer.drawCameraLayer(late, solid(64, 36, kRed), {0.1, 1, 0.9});
    EXPECT_EQ(whitish(late, 1), 0) << "no rim from b ≈ 0.859 on";
    const CanvasRect nearlyFull = morphRect(layer.pipRect(), layer.cameraFullRect(), 1, 0.9);
    EXPECT_EQ(at(late, nearlyFull.midX(), nearlyFull.midY()), kRed);
}

TEST(CameraLayer, EmptyFrameLeavesThePicture) {
    const CanvasGeometry g = videoOnly();
    const CameraLayer layer(g, CameraLook{});
    QImage picture = canvasOf(g);
    layer.drawCameraLayer(picture, QImage(), {1, 1, 0});
    EXPECT_EQ(picture, canvasOf(g));
}

// Reddish pixels are the person.
class RedIsPerson final : public SegmentationBackend {
  public:
    std::optional<QImage> segment(const QImage& frame) override {
        QImage mask = image::makeMask(frame.width(), frame.height());
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                mask.scanLine(y)[x] = qRed(frame.pixel(x, y)) > 128 ? 255 : 0;
        return mask;
    }
};

// The person (red) on the left half; the room a fine green and blue checkerboard.
QImage personInARoom(int w, int h) {
    QImage frame = solid(w, h, kRed);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            frame.setPixel(x, y, (x + y) % 2 ? 0xff00ff00 : kBlue);
    return frame;
}

CameraLayer::BackendFactory redIsPerson() {
    return [] { return std::make_unique<RedIsPerson>(); };
}

// A backend that never finds anyone.
class Nobody final : public SegmentationBackend {
  public:
    std::optional<QImage> segment(const QImage&) override { return std::nullopt; }
};

TEST(CameraLayer, BlurBackdropSoftensTheRoomAndKeepsThePerson) {
    CameraLook look;
    look.backdrop = CameraBackdrop::blur;
    CameraLayer layer(videoOnly(), look, redIsPerson());
    const QImage frame = personInARoom(200, 100);
    const QImage out = layer.processCamera(frame, 1);
    ASSERT_EQ(out.size(), frame.size());
    EXPECT_EQ(out.pixel(40, 50), kRed);
    const QRgb room = out.pixel(160, 50);
    EXPECT_NEAR(qGreen(room), 128, 24);
    EXPECT_NEAR(qBlue(room), 128, 24);
}

// A backend whose mask is all room.
class AllRoom final : public SegmentationBackend {
  public:
    std::optional<QImage> segment(const QImage& frame) override {
        return image::makeMask(frame.width(), frame.height());
    }
};

TEST(CameraLayer, WideBlurMatchesTheFullResolutionBlur) {
    // Sigma 23.3 on a 1280-wide frame runs on a reduced copy; it must look the same as the
    // blur at full size, edges included.
    CameraLook look;
    look.backdrop = CameraBackdrop::blur;
    CameraLayer layer(videoOnly(), look, [] { return std::make_unique<AllRoom>(); });
    QImage frame = image::makeColorImage(1280, 720, 0xff203040);
    {
        QPainter painter(&frame);
        painter.fillRect(QRect(0, 0, 400, 720), QColor(230, 200, 40));
        // Fine stripes up to near the right edge. (A one-pixel feature on the very edge would
        // be repeated outward from its own colour at full size but from the average of the
        // reduced copy's last pixel; that is the one place the two may differ visibly.)
        for (int x = 600; x < 1260; x += 6)
            painter.fillRect(QRect(x, 100, 3, 500), QColor(250, 250, 250));
    }
    const QImage out = layer.processCamera(frame, 0);
    QImage expected = frame.copy();
    image::gaussianBlur(expected, backdropBlurSigma(1280));
    ASSERT_EQ(out.size(), expected.size());
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const QRgb a = out.pixel(x, y), b = expected.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                sum += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    EXPECT_LE(sum / (1280.0 * 720 * 3), 0.5);
    EXPECT_LE(worst, 4);
}

TEST(CameraLayer, SceneBackdropReplacesTheRoomAndIsMadeOncePerSize) {
    CameraLook look;
    look.backdrop = CameraBackdrop::scene;
    look.scene = "ocean";
    CameraLayer layer(videoOnly(), look, redIsPerson());
    const QImage frame = personInARoom(320, 180);
    const QImage out = layer.processCamera(frame, 1);
    EXPECT_EQ(layer.cachedSceneKey(), "ocean-320x180");
    const QImage ocean = GradientPreset::preset("ocean").makeImage(320, 180);
    EXPECT_EQ(out.pixel(40, 90), kRed);
    for (QPoint p : {QPoint(250, 20), QPoint(300, 170), QPoint(200, 90)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_NEAR(qRed(out.pixel(p)), qRed(ocean.pixel(p)), 2);
        EXPECT_NEAR(qGreen(out.pixel(p)), qGreen(ocean.pixel(p)), 2);
        EXPECT_NEAR(qBlue(out.pixel(p)), qBlue(ocean.pixel(p)), 2);
    }
    EXPECT_EQ(layer.sceneImage(320, 180).cacheKey(), layer.sceneImage(320, 180).cacheKey());
    layer.sceneImage(100, 50);
    EXPECT_EQ(layer.cachedSceneKey(), "ocean-100x50");
}

TEST(CameraLayer, WithoutAPersonMaskTheFrameIsDrawnAsRecorded) {
    struct Case {
        CameraBackdrop backdrop;
        bool withPersonBackend;
    };
    for (const Case& c : std::vector<Case>{{CameraBackdrop::none, true},
                                           {CameraBackdrop::blur, false},
                                           {CameraBackdrop::scene, false}}) {
        SCOPED_TRACE(int(c.backdrop));
        CameraLook look;
        look.backdrop = c.backdrop;
        CameraLayer layer(
            videoOnly(), look, c.withPersonBackend ? redIsPerson() : [] {
                return std::unique_ptr<SegmentationBackend>(new Nobody);
            });
        const QImage frame = personInARoom(64, 32);
        EXPECT_EQ(layer.processCamera(frame, 0).cacheKey(), frame.cacheKey());
    }
}

TEST(CameraLayer, MaskOfAnotherFrameSizeIsNotBlended) {
    CameraLook look;
    look.backdrop = CameraBackdrop::scene;
    CameraLayer layer(videoOnly(), look, redIsPerson());
    ASSERT_NE(layer.processCamera(personInARoom(200, 100), 1.0), personInARoom(200, 100));
    // Same 1/15 s key, other size: the cached mask does not fit, the frame stays.
    const QImage smaller = personInARoom(100, 50);
    EXPECT_EQ(layer.processCamera(smaller, 1.01), smaller);
}

TEST(CameraLayer, SegmenterIsMadeOnceWhenFramesArriveTogether) {
    std::atomic<int> made{0};
    CameraLook look;
    look.backdrop = CameraBackdrop::blur;
    CameraLayer layer(videoOnly(), look, [&made] {
        ++made;
        return std::make_unique<RedIsPerson>();
    });
    const QImage frame = personInARoom(160, 90);
    std::vector<QImage> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            results[i] = layer.processCamera(frame, 2 + i * 0.1);
            layer.sceneImage(160 + i % 2, 90);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(made, 1);
    for (const QImage& result : results)
        EXPECT_EQ(result.pixel(20, 45), kRed);
}

}  // namespace
}  // namespace vm
