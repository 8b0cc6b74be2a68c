#include <gtest/gtest.h>

#include <QPainter>

#include <memory>
#include <vector>

#include "fixtures/preview_fixture.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "media/video_decoder.h"
#include "render/frame_composer.h"
#include "render/frame_image.h"
#include "render/pip_video_compositor.h"
#include "support/event_loop.h"
#include "timeline/clip_composition_builder.h"

namespace vm {
namespace {

using testing::TempDir;

KeptRange kept(double start, double end, std::optional<double> speed = std::nullopt) {
    KeptRange range;
    range.start = start;
    range.end = end;
    range.speed = speed;
    return range;
}

// One preview rebuild as the editor makes it: a composition, a composer for the look, the
// video composition naming the compositor, and the configuration for both.
using Preview = testing::PreviewFixture;

class PiPVideoCompositorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testing::ensureGuiApplication();
        dir_ = new TempDir;
        spec_.capture.width = 960;
        spec_.capture.height = 600;
        spec_.capture.duration = 3;
        ASSERT_TRUE(testing::makeRecordingFolder(dir_->path(), spec_));
    }
    static void TearDownTestSuite() { delete dir_; }

    static Preview rebuild(std::vector<KeptRange> ranges, int cap) {
        auto made = testing::makePreview(dir_->path(), spec_, std::move(ranges), cap);
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return std::move(made.value());
    }

    static media::VideoFrame screenFrame(double seconds) {
        auto decoder = media::VideoDecoder::open(*dir_ / "capture.mov");
        EXPECT_TRUE(decoder);
        auto frame = decoder->frameAt(seconds);
        EXPECT_TRUE(frame && frame.value());
        return *frame.value();
    }

    static TempDir* dir_;
    static testing::RecordingSpec spec_;
};
TempDir* PiPVideoCompositorTest::dir_ = nullptr;
testing::RecordingSpec PiPVideoCompositorTest::spec_;

TEST_F(PiPVideoCompositorTest, ACompositorWithoutAComposerFailsWith50) {
    Preview preview = rebuild({kept(0, 3)}, 640);
    preview.config.composer.reset();
    media::RenderContext context(64, 64);
    media::VideoCompositionRequest request(0, preview.config.videoCompositionID,
                                           {{preview.built.screenTrackID, screenFrame(0)}},
                                           context);
    PiPVideoCompositor(preview.config).startRequest(request);
    ASSERT_TRUE(request.outcome());
    ASSERT_FALSE(request.outcome()->ok());
    EXPECT_EQ(request.outcome()->error().code, PiPVideoCompositor::kNoFrameCode);
    EXPECT_EQ(request.outcome()->error().domain, "Vellomark");
}

TEST_F(PiPVideoCompositorTest, AnswersEveryRequestWithAFrameOr50Or51) {
    Preview preview = rebuild({kept(0, 1), kept(2, 3, 2)}, 640);  // 1.5 s of output
    const int32_t screen = preview.built.screenTrackID;
    const uint64_t id = preview.config.videoCompositionID;
    const int w = preview.composer->canvasW();
    const int h = preview.composer->canvasH();
    media::VideoFrame frame = screenFrame(0.5);
    struct Case {
        const char* name;
        double time;
        uint64_t composition;
        bool withScreen;
        QSize context;
        std::optional<int> error;
        double expectedSourceTime;
    };
    const Case cases[] = {
        {"a frame of the configured composition", 0.5, id, true, {w, h}, std::nullopt, 0.5},
        {"a time past the end composes at the clamped time", 9, id, true, {w, h}, std::nullopt, 3},
        {"a frame of an older composition", 0.5, id - 1, true, {w, h}, 50, 0},
        {"no screen frame", 0.5, id, false, {w, h}, 50, 0},
        {"no output buffer", 0.5, id, true, {0, 0}, 51, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int32_t, media::VideoFrame> frames;
        if (c.withScreen) {
            frames.emplace(screen, frame);
        }
        media::RenderContext context(c.context.width(), c.context.height());
        media::VideoCompositionRequest request(c.time, c.composition, frames, context);
        PiPVideoCompositor(preview.config).startRequest(request);
        ASSERT_TRUE(request.outcome());
        if (c.error) {
            ASSERT_FALSE(request.outcome()->ok());
            EXPECT_EQ(request.outcome()->error().code, *c.error);
            continue;
        }
        ASSERT_TRUE(request.outcome()->ok());
        const QImage& composed = request.outcome()->value();
        EXPECT_EQ(composed.size(), QSize(w, h));
        QImage direct =
            preview.composer->compose(imageOfFrame(frame), nullptr, c.expectedSourceTime);
        EXPECT_EQ(composed.convertToFormat(QImage::Format_ARGB32),
                  direct.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(PiPVideoCompositorTest, AFrameOfTheHalfSizeCopyIsComposedAsItsColourPictureAtHalfScale) {
    Preview preview = rebuild({kept(0, 3)}, 640);
    const int32_t screen = preview.built.screenTrackID;
    const media::VideoFrame frame = screenFrame(1);
    media::RenderContext context(preview.composer->canvasW(), preview.composer->canvasH());
    media::VideoCompositionRequest request(1, preview.config.videoCompositionID, {{screen, frame}},
                                           context, {screen});
    PiPVideoCompositor(preview.config).startRequest(request);
    ASSERT_TRUE(request.outcome());
    ASSERT_TRUE(request.outcome()->ok());
    const QImage direct = preview.composer->compose(imageOfFrame(frame), nullptr, 1, 0.5);
    EXPECT_EQ(request.outcome()->value().convertToFormat(QImage::Format_ARGB32),
              direct.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(PiPVideoCompositorTest, ATurnedScreenIsComposedFromTheTurnedPicture) {
    Preview preview = rebuild({kept(0, 3)}, 640);
    preview.config.screenTransform = {0, 1, -1, 0, 0, 0};  // a quarter turn
    media::VideoFrame frame = screenFrame(1);
    QImage upright = imageOfFrame(frame);
    const media::Transform& t = preview.config.screenTransform;
    QImage turned = upright.transformed(QTransform(t.a, t.b, t.c, t.d, 0, 0));
    ASSERT_EQ(turned.size(), upright.size().transposed());
    media::RenderContext context(preview.composer->canvasW(), preview.composer->canvasH());
    media::VideoCompositionRequest request(1, preview.config.videoCompositionID,
                                           {{preview.built.screenTrackID, frame}}, context);
    PiPVideoCompositor(preview.config).startRequest(request);
    ASSERT_TRUE(request.outcome() && request.outcome()->ok());
    EXPECT_EQ(request.outcome()->value().convertToFormat(QImage::Format_ARGB32),
              preview.composer->compose(turned, nullptr, 1).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(PiPVideoCompositorTest, TheWebcamFrameOfTheRequestGoesIntoTheComposedFrame) {
    Preview preview = rebuild({kept(0, 3)}, 640);
    const int32_t cameraTrack = preview.built.screenTrackID + 1;
    preview.config.cameraTrackID = cameraTrack;
    const media::VideoFrame screen = screenFrame(1);
    // Any decoded picture serves as the webcam's; a later frame differs from the screen's.
    const media::VideoFrame webcam = screenFrame(2);
    const QImage screenImage = imageOfFrame(screen);
    const QImage webcamImage = imageOfFrame(webcam);
    struct Case {
        const char* name;
        bool withWebcam;
        const QImage* expectedCamera;
    };
    for (const Case& c : std::vector<Case>{{"a webcam frame", true, &webcamImage},
                                           {"a gap in the webcam track", false, nullptr}}) {
        SCOPED_TRACE(c.name);
        std::map<int32_t, media::VideoFrame> frames{{preview.built.screenTrackID, screen}};
        if (c.withWebcam)
            frames.emplace(cameraTrack, webcam);
        media::RenderContext context(preview.composer->canvasW(), preview.composer->canvasH());
        media::VideoCompositionRequest request(1, preview.config.videoCompositionID, frames,
                                               context);
        PiPVideoCompositor(preview.config).startRequest(request);
        ASSERT_TRUE(request.outcome() && request.outcome()->ok());
        EXPECT_EQ(request.outcome()->value().convertToFormat(QImage::Format_ARGB32),
                  preview.composer->compose(screenImage, c.expectedCamera, 1)
                      .convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_NE(preview.composer->compose(screenImage, &webcamImage, 1),
              preview.composer->compose(screenImage, nullptr, 1))
        << "the webcam shows in this look";
}

// A rebuild replaces the item of a playing player: every frame before shows the first
// look, every frame after the second, and none is refused on the way (each item carries
// its own configuration). A second player then plays the first item, as a second editor
// would, and shows the first look with no frame refused.
TEST_F(PiPVideoCompositorTest, EachPlayerComposesWithItsOwnItemsConfiguration) {
    Preview first = rebuild({kept(0, 3)}, 640);
    Preview second = rebuild({kept(0, 1), kept(1.5, 3, 2)}, 480);
    const QSize firstSize(first.composer->canvasW(), first.composer->canvasH());
    const QSize secondSize(second.composer->canvasW(), second.composer->canvasH());
    ASSERT_NE(firstSize, secondSize);

    media::Player player;
    media::Player other;
    bool replaced = false;
    std::vector<QSize> before;
    std::vector<QSize> after;
    std::vector<QSize> beside;
    QObject::connect(
        &player, &media::Player::frameShown, &player,
        [&](const QImage& frame, double) { (replaced ? after : before).push_back(frame.size()); });
    QObject::connect(&other, &media::Player::frameShown, &other,
                     [&](const QImage& frame, double) { beside.push_back(frame.size()); });
    player.setMuted(true);
    player.replaceCurrentItem(first.item);
    player.play();
    ASSERT_TRUE(testing::runEventsUntil([&] { return before.size() > 10; }));
    player.replaceCurrentItem(second.item);
    replaced = true;
    // The second player starts on the first item after the second item was made and shown.
    ASSERT_TRUE(testing::runEventsUntil([&] { return !after.empty(); }));
    other.setMuted(true);
    other.replaceCurrentItem(first.item);
    other.play();
    ASSERT_TRUE(testing::runEventsUntil([&] { return after.size() > 10 && beside.size() > 10; }));
    player.pause();
    other.pause();
    for (const QSize& size : before)
        EXPECT_EQ(size, firstSize);
    for (const QSize& size : after)
        EXPECT_EQ(size, secondSize);
    for (const QSize& size : beside)
        EXPECT_EQ(size, firstSize);
    EXPECT_EQ(player.frameCounts().failed, 0);
    EXPECT_EQ(other.frameCounts().failed, 0);
}

}  // namespace
}  // namespace vm
