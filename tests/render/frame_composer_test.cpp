#include <gtest/gtest.h>

#include <QPainter>

#include "platform/image/pixels.h"
#include "render/frame_composer.h"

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
    QImage frame = image::makeColorImage(kSrcW, kSrcH, qRgba(0, 0, 255, 255));
    QPainter painter(&frame);
    painter.fillRect(QRectF(px - 5, py - 5, 10, 10), Qt::red);
    return frame;
}

QPointF redCentre(const QImage& image) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 128 && qBlue(p) < 128) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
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
    const QImage out = composer->compose(screenWithMark(600, 250), 5);
    const CanvasRect video = composer->geometry().videoRect;
    const QPointF found = redCentre(out);
    EXPECT_NEAR(found.x(), video.midX(), 1.0) << "the focus is the middle of the picture";
    EXPECT_NEAR(found.y(), composer->canvasH() - video.midY(), 1.0);
    EXPECT_NEAR(redCentre(composer->compose(screenWithMark(600, 250), 11)).x(),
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
    EXPECT_EQ(redCentre(composer->compose(screenWithMark(600, 250), 5)), QPointF(-1, -1))
        << "hidden";
    EXPECT_NE(redCentre(composer->compose(screenWithMark(600, 250), 7)), QPointF(-1, -1))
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
    const QRgb bare = composer->compose(screen, 0.5).pixel(x, y);
    const QRgb shown = composer->compose(screen, 1.5).pixel(x, y);
    const QRgb fading = composer->compose(screen, 2.2).pixel(x, y);
    const QRgb gone = composer->compose(screen, 2.5).pixel(x, y);
    // The fill (0.09, 0.09, 0.11) at 0.9 over the frame, then at half that opacity.
    EXPECT_NEAR(qBlue(shown), 0.9 * 0.11 * 255 + 0.1 * qBlue(bare), 4);
    EXPECT_NEAR(qBlue(fading), 0.45 * 0.11 * 255 + 0.55 * qBlue(bare), 4);
    EXPECT_EQ(gone, bare);
    settings.showKeystrokes = false;
    EXPECT_EQ(FrameComposer::make(events, settings, std::nullopt)->compose(screen, 1.5).pixel(x, y),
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
    const QImage out = composer->compose(tall, 0.5);
    const CanvasRect video = composer->geometry().videoRect;
    EXPECT_NEAR(redCentre(out).x(), video.x + 600 * composer->geometry().fit, 1.0);
    EXPECT_NEAR(redCentre(out).y(),
                composer->canvasH() - video.maxY() + 250 * composer->geometry().fit, 1.0);
    EXPECT_LT(qGreen(out.pixel(int(video.midX()), int(composer->canvasH() - video.maxY() + 3))), 40)
        << "the extra rows above the recording stay out";
}

}  // namespace
}  // namespace vm
