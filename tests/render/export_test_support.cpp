#include "export_test_support.h"

#include <gtest/gtest.h>

namespace vm::testing {

ClipCompositionBuilder::Built buildExport(const std::filesystem::path& movie,
                                          double outputDuration) {
    ClipCompositionBuilder::Request request;
    request.asset = movie;
    request.keptRanges = {KeptRange{Uuid::random(), 0, outputDuration, std::nullopt}};
    request.fullDuration = outputDuration;
    auto built = ClipCompositionBuilder::build(request);
    EXPECT_TRUE(built) << (built ? "" : built.error().message);
    return std::move(built.value());
}

FrameDrawer scalingDrawer(int width, int height) {
    return {width, height, [width, height](const QImage& screen, const QImage*, double) {
                return screen.size() == QSize(width, height)
                           ? screen
                           : screen.scaled(width, height, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
            }};
}

void expectPicturelessFailures(
    const std::function<Result<void>(const media::Composition&)>& exportIt, int noVideoTrackCode,
    int noVideoFramesCode) {
    media::Composition noVideo;
    media::Composition noFrames;
    const int32_t track = noFrames.addTrack(media::TrackKind::video);
    ASSERT_TRUE(noFrames.insertEmpty(track, {0, media::kTicksPerSecond}));
    struct Case {
        const char* name;
        const media::Composition* composition;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no video track", &noVideo, noVideoTrackCode, "No video track found."},
        {"no video frames", &noFrames, noVideoFramesCode,
         "The recording contains no video frames."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = exportIt(*c.composition);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::make(c.code, c.message));
    }
}

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

}  // namespace vm::testing
