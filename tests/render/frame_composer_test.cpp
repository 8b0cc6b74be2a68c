#include <gtest/gtest.h>

#include <QPainter>

#include <random>
#include <utility>
#include <vector>

#include "image/pixels.h"
#include "image/yuv_convert.h"
#include "red_mark.h"
#include "render/camera_shape.h"
#include "render/frame_composer.h"
#include "render/text_card_layout.h"

namespace vm {
namespace {

constexpr int kSrcW = 960, kSrcH = 600;

EventsFile recording() {
    EventsFile events;
    events.meta.pixelWidth = kSrcW;
    events.meta.pixelHeight = kSrcH;
    events.meta.scale = 1;
    events.meta.duration = 12;
    return events;
}

ComposeSettings plainLook() {
    ComposeSettings s = ComposeSettings::newProject();
    s.background = BackgroundChoice::solid("white");
    s.resolutionCap.reset();
    s.cameraEnabled = false;
    return s;
}

QImage screenWithMark(double px, double py) {
    return testing::pictureWithRedMark(kSrcW, kSrcH, px, py, 10);
}

TEST(FrameComposer, RefusesARecordingWithoutAPictureSize) {
    EventsFile events = recording();
    events.meta.pixelWidth = 0;
    EXPECT_FALSE(FrameComposer::make(events, plainLook(), std::nullopt));
    EXPECT_TRUE(FrameComposer::make(recording(), plainLook(), std::nullopt));
}

TEST(FrameComposer, ZoomCentresOnTheFocusTheCameraPathHolds) {
    ComposeSettings settings = plainLook();
    ZoomSegment zoom;
    zoom.start = 1;
    zoom.end = 9;
    zoom.scale = 2;
    zoom.targetX = 600;
    zoom.targetY = 250;
    settings.zoomSegments = {zoom};
    const auto composer = FrameComposer::make(recording(), settings, std::nullopt);
    ASSERT_TRUE(composer);
    const Viewport view = composer->viewport(5);
    EXPECT_NEAR(view.z, 2, 1e-6);
    const QImage out = composer->compose(screenWithMark(600, 250), nullptr, 5);
    const CanvasRect video = composer->geometry().videoRect;
    const QPointF found = testing::redCentre(out);
    EXPECT_NEAR(found.x(), video.midX(), 1.0) << "the focus is the middle of the picture";
    EXPECT_NEAR(found.y(), composer->canvasH() - video.midY(), 1.0);
    EXPECT_NEAR(testing::redCentre(composer->compose(screenWithMark(600, 250), nullptr, 11)).x(),
                video.x + 600 * composer->geometry().fit, 1.0)
        << "after the zoom the whole recording shows again";
}

TEST(FrameComposer, RedactionStaysOnItsContentThroughTheZoom) {
    ComposeSettings settings = plainLook();
    ZoomSegment zoom;
    zoom.start = 0;
    zoom.end = 12;
    zoom.scale = 2;
    zoom.targetX = 600;
    zoom.targetY = 250;
    settings.zoomSegments = {zoom};
    BlurRegion cover;
    cover.start = 4;
    cover.end = 6;
    cover.x = 580;
    cover.y = 230;
    cover.width = 40;
    cover.height = 40;
    cover.style = RedactStyle::block;
    settings.blurRegions = {cover};
    const auto composer = FrameComposer::make(recording(), settings, std::nullopt);
    EXPECT_EQ(testing::redCentre(composer->compose(screenWithMark(600, 250), nullptr, 5)),
              QPointF(-1, -1))
        << "hidden";
    EXPECT_NE(testing::redCentre(composer->compose(screenWithMark(600, 250), nullptr, 7)),
              QPointF(-1, -1))
        << "shown again";
    const auto handles = composer->blurFrames(5, composer->viewport(5));
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_NEAR(handles[0].rect.width, 40 * 2 * composer->geometry().fit, 1e-6);
}

TEST(FrameComposer, KeystrokesShowThenFadeAtTheirTimes) {
    EventsFile events = recording();
    events.keystrokes =
        std::vector<KeyEvent>{{1.0, "      "}};  // blanks: the capsule's middle is its fill
    ComposeSettings settings = plainLook();
    settings.hideCursor = true;
    const auto composer = FrameComposer::make(events, settings, std::nullopt);
    const QImage screen = screenWithMark(-50, -50);
    // The capsule's middle, half-way up the row that sits at 6 % of the canvas height.
    const int x = composer->canvasW() / 2;
    const int y = int(composer->canvasH() - 0.06 * composer->canvasH() - 5);
    const QRgb bare = composer->compose(screen, nullptr, 0.5).pixel(x, y);
    const QRgb shown = composer->compose(screen, nullptr, 1.5).pixel(x, y);
    const QRgb fading = composer->compose(screen, nullptr, 2.2).pixel(x, y);
    const QRgb gone = composer->compose(screen, nullptr, 2.5).pixel(x, y);
    // The fill (0.09, 0.09, 0.11) at 0.9 over the frame, then at half that opacity.
    EXPECT_NEAR(qBlue(shown), 0.9 * 0.11 * 255 + 0.1 * qBlue(bare), 4);
    EXPECT_NEAR(qBlue(fading), 0.45 * 0.11 * 255 + 0.55 * qBlue(bare), 4);
    EXPECT_EQ(gone, bare);
    settings.showKeystrokes = false;
    EXPECT_EQ(FrameComposer::make(events, settings, std::nullopt)
                  ->compose(screen, nullptr, 1.5)
                  .pixel(x, y),
              bare);
}

TEST(FrameComposer, LargerSourceFramesAreCroppedToTheRecording) {
    const auto composer = FrameComposer::make(recording(), plainLook(), std::nullopt);
    QImage tall = image::makeColorImage(kSrcW + 40, kSrcH + 30, qRgba(0, 255, 0, 255));
    {
        QPainter painter(&tall);
        painter.fillRect(QRect(0, 30, kSrcW, kSrcH), QColor(0, 0, 255));
        painter.fillRect(QRectF(600 - 5, 30 + 250 - 5, 10, 10), Qt::red);
    }
    const QImage out = composer->compose(tall, nullptr, 0.5);
    const CanvasRect video = composer->geometry().videoRect;
    EXPECT_NEAR(testing::redCentre(out).x(), video.x + 600 * composer->geometry().fit, 1.0);
    EXPECT_NEAR(testing::redCentre(out).y(),
                composer->canvasH() - video.maxY() + 250 * composer->geometry().fit, 1.0);
    EXPECT_LT(qGreen(out.pixel(int(video.midX()), int(composer->canvasH() - video.maxY() + 3))), 40)
        << "the extra rows above the recording stay out";
}

constexpr QRgb kWebcam = 0xff00c800;

// The webcam's colour, allowing for rounding in the scaling and blending.
bool isWebcam(QRgb p) {
    return qRed(p) < 8 && std::abs(qGreen(p) - 200) < 8 && qBlue(p) < 8;
}

// The pixel at a canvas point (origin lower left, y upwards).
QRgb at(const QImage& image, double x, double y) {
    return image.pixel(int(x), int(image.height() - y));
}

// The default look with the webcam on: a bottom-right bubble 0.24 of the video wide.
ComposeSettings withWebcam() {
    ComposeSettings s = plainLook();
    const ComposeSettings fresh = ComposeSettings::newProject();
    s.cameraEnabled = true;
    s.cameraPosition = fresh.cameraPosition;
    s.cameraSize = fresh.cameraSize;
    s.cameraShape = fresh.cameraShape;
    s.cameraBorder = fresh.cameraBorder;
    s.cameraBorderWidth = fresh.cameraBorderWidth;
    s.cameraShadow = fresh.cameraShadow;
    return s;
}

TEST(FrameComposer, WebcamBubbleSitsInTheLowerRightOfTheVideo) {
    const QImage webcam = image::makeColorImage(320, 240, kWebcam);
    const QImage screen = screenWithMark(-50, -50);
    const auto composer = FrameComposer::make(recording(), withWebcam(), std::nullopt);
    ASSERT_TRUE(composer);
    const CanvasRect video = composer->geometry().videoRect;
    const ComposeSettings look = withWebcam();
    const CanvasRect bubble =
        bubbleRect(composer->geometry(), look.cameraShape, look.cameraPosition, look.cameraSize);
    ASSERT_GT(bubble.x, video.midX());
    ASSERT_LT(bubble.maxY(), video.midY());
    const double side = bubble.width, cx = bubble.midX(), cy = bubble.midY();
    struct Case {
        const char* name;
        bool enabled;
        const QImage* camera;
        bool bubble;
    };
    for (const Case& c : std::vector<Case>{{"webcam", true, &webcam, true},
                                           {"camera gap", true, nullptr, false},
                                           {"webcam switched off", false, &webcam, false}}) {
        SCOPED_TRACE(c.name);
        ComposeSettings settings = withWebcam();
        settings.cameraEnabled = c.enabled;
        const QImage out =
            FrameComposer::make(recording(), settings, std::nullopt)->compose(screen, c.camera, 6);
        for (double dx : {-0.25, 0.0, 0.25})
            for (double dy : {-0.25, 0.0, 0.25}) {
                SCOPED_TRACE(::testing::Message() << "offset " << dx << ", " << dy);
                const QRgb p = at(out, cx + dx * side, cy + dy * bubble.height);
                EXPECT_EQ(isWebcam(p), c.bubble) << std::hex << p;
            }
        EXPECT_FALSE(isWebcam(at(out, video.x + side / 2, video.maxY() - side / 2)))
            << "the far corner of the video shows the screen";
        EXPECT_FALSE(isWebcam(at(out, cx - side, cy))) << "left of the bubble";
        EXPECT_FALSE(isWebcam(at(out, cx, cy + side))) << "above the bubble";
    }
}

TEST(FrameComposer, CameraSceneShowsTheWebcamOverTheWholeVideo) {
    ComposeSettings settings = withWebcam();
    LayoutSegment scene;
    scene.id = Uuid::random();
    scene.start = 0;
    scene.end = 12;
    scene.mode = CameraLayout::cameraOnly;
    settings.layoutSegments = {scene};
    const auto composer = FrameComposer::make(recording(), settings, std::nullopt);
    const QImage webcam = image::makeColorImage(320, 240, kWebcam);
    const QImage out = composer->compose(screenWithMark(480, 300), &webcam, 6);
    const CanvasRect video = composer->geometry().videoRect;
    for (double fx : {0.1, 0.5, 0.9})
        for (double fy : {0.1, 0.5, 0.9}) {
            SCOPED_TRACE(::testing::Message() << "at " << fx << ", " << fy);
            EXPECT_TRUE(isWebcam(at(out, video.x + fx * video.width, video.y + fy * video.height)));
        }
    EXPECT_EQ(testing::redCentre(out), QPointF(-1, -1)) << "the screen is hidden";
    const QImage gap = composer->compose(screenWithMark(480, 300), nullptr, 6);
    EXPECT_EQ(testing::redCentre(gap), QPointF(-1, -1))
        << "a webcam gap does not bring the screen back";
    EXPECT_FALSE(isWebcam(at(gap, video.midX(), video.midY())));
}

TEST(FrameComposer, TextCardIsDrawnWhereItsLayoutPlacesItWhileItsSegmentRuns) {
    TextSegment text;
    text.id = Uuid::random();
    text.start = 2;
    text.end = 4;
    text.text = "Chapter two";
    text.style = TextStyle::caption;
    text.animation = TextAnimation::none;
    text.bgColorHex = "#FF00FF";
    text.bgOpacity = 1;
    ComposeSettings settings = plainLook();
    settings.hideCursor = true;
    const auto bare = FrameComposer::make(recording(), settings, std::nullopt);
    settings.textSegments = {text};
    const auto titled = FrameComposer::make(recording(), settings, std::nullopt);
    const int w = titled->canvasW(), h = titled->canvasH();

    const std::optional<QImage> card = TextCards({text}, w, h).fullCard(text);
    ASSERT_TRUE(card);
    const CanvasPosition origin = textOrigin(text, card->width(), card->height(), w, h);
    const CanvasRect expected{origin.x, origin.y, double(card->width()), double(card->height())};
    const auto frames = titled->textFrames(3);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, text.id);
    EXPECT_EQ(frames[0].frame, expected);
    EXPECT_TRUE(titled->textFrames(5).empty());

    const QImage screen = screenWithMark(-50, -50);
    const QImage plain = bare->compose(screen, nullptr, 3);
    const QImage shown = titled->compose(screen, nullptr, 3);
    const QRectF rows = expected.inImage(h);
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (shown.pixel(x, y) == plain.pixel(x, y))
                continue;
            ++changed;
            ASSERT_TRUE(rows.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)))
                << "a changed pixel at " << x << ", " << y << " lies outside the card";
        }
    EXPECT_GT(changed, 0);
    const QRgb middle = shown.pixel(int(rows.center().x()), int(rows.top() + 2));
    EXPECT_GT(qRed(middle), 200);
    EXPECT_GT(qBlue(middle), 200) << "the card's magenta background";
    for (double t : {1.5, 4.5}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(titled->compose(screen, nullptr, t), bare->compose(screen, nullptr, t));
    }
}

TEST(FrameComposer, AHalfSizeFrameComposesTheSamePictureWhereHalfIsEnough) {
    // On a 400-pixel canvas the 960-pixel recording is shown at under half its size, and a
    // half-size frame (what the preview converts then) gives the same picture.
    ComposeSettings settings = plainLook();
    settings.resolutionCap = 400;
    const auto composer = FrameComposer::make(recording(), settings, std::nullopt);
    ASSERT_EQ(composer->sourceScaleAt(1), 0.5);
    QImage full(kSrcW, kSrcH, QImage::Format_ARGB32_Premultiplied);
    QPainter paint(&full);
    QLinearGradient gradient(0, 0, kSrcW, kSrcH);
    gradient.setColorAt(0, QColor(20, 90, 200));
    gradient.setColorAt(1, QColor(230, 180, 40));
    paint.fillRect(full.rect(), gradient);
    paint.end();
    const QImage half =
        full.scaled(kSrcW / 2, kSrcH / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage a = composer->compose(full, nullptr, 1);
    const QImage b = composer->compose(half, nullptr, 1, 0.5);
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    EXPECT_LE(worst, 3);

    // Full frames where half is not enough: a larger canvas, or a redaction to draw. Before
    // and after the redaction's span, half is enough again.
    settings.resolutionCap.reset();
    EXPECT_EQ(FrameComposer::make(recording(), settings, std::nullopt)->sourceScaleAt(1), 1);
    settings.resolutionCap = 400;
    BlurRegion region;
    region.start = 0.5;
    region.end = 5;
    region.width = 100;
    region.height = 100;
    settings.blurRegions = {region};
    const auto redacting = FrameComposer::make(recording(), settings, std::nullopt);
    for (const auto& [t, scale] : std::vector<std::pair<double, double>>{
             {0.2, 0.5}, {0.5, 1}, {1, 1}, {5, 1}, {5.1, 0.5}, {9, 0.5}}) {
        EXPECT_EQ(redacting->sourceScaleAt(t), scale) << "at " << t;
    }
}

TEST(FrameComposer, ADecodedFrameComposesExactlyWhatItsColourImageComposes) {
    // A decoded frame is converted only where the screen shows it; the output frame must be
    // the one its full conversion gives. An odd-sized recording, a frame taller than it (the
    // extra rows cropped), a zoom into its top-left corner, whole and zoomed times and a
    // scene change, the default look and a redacted one (which converts the frame whole
    // while its region is active, and not before or after).
    constexpr int kW = 961, kH = 601, kFrameH = 631;
    EventsFile events = recording();
    events.meta.pixelWidth = kW;
    events.meta.pixelHeight = kH;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> level(16, 240);
    const int chromaW = (kW + 1) / 2, chromaH = (kFrameH + 1) / 2;
    std::vector<uint8_t> luma(static_cast<size_t>(kW + 3) * kFrameH), chroma(2 * chromaW * chromaH);
    for (uint8_t& value : luma)
        value = static_cast<uint8_t>(level(random));
    for (uint8_t& value : chroma)
        value = static_cast<uint8_t>(level(random));
    const image::YuvFrameView frame{
        image::ChromaLayout::nv12, kW, kFrameH, luma.data(), kW + 3, chroma.data(), 2 * chromaW};
    const QImage converted = image::yuvToImage(frame);

    ComposeSettings zoomed = ComposeSettings::newProject();
    zoomed.cameraEnabled = true;  // for the scene change; no webcam picture is given
    ZoomSegment zoom;
    zoom.start = 1;
    zoom.end = 9;
    zoom.scale = 2.5;
    zoom.targetX = 4;
    zoom.targetY = 3;
    zoomed.zoomSegments = {zoom};
    LayoutSegment hidden;
    hidden.start = 10;
    hidden.end = 11;
    hidden.mode = CameraLayout::cameraOnly;
    zoomed.layoutSegments = {hidden};
    ComposeSettings redacted = plainLook();
    BlurRegion region;
    region.start = 1;
    region.end = 9.5;
    region.x = 100;
    region.y = 80;
    region.width = 200;
    region.height = 150;
    redacted.blurRegions = {region};
    for (const ComposeSettings& settings : {zoomed, redacted}) {
        const auto composer = FrameComposer::make(events, settings, std::nullopt);
        ASSERT_TRUE(composer);
        for (double t : {0.2, 1.3, 5.0, 9.95, 10.1}) {
            SCOPED_TRACE(::testing::Message()
                         << (settings.blurRegions.empty() ? "zoomed" : "redacted") << " at " << t);
            const QImage expected = composer->compose(converted, nullptr, t);
            const QImage actual = composer->compose(frame, nullptr, t);
            ASSERT_EQ(actual.size(), expected.size());
            ASSERT_EQ(actual, expected);
        }
    }
}

}  // namespace
}  // namespace vm
