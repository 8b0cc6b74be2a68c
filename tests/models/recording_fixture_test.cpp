#include "fixtures/recording_fixture.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "media/movie_info.h"

namespace vm::media {
namespace {

TEST(RecordingFixtureTest, FolderHoldsMatchingMoviesAndEventLog) {
    struct Case {
        const char* name;
        testing::RecordingSpec spec;
    };
    testing::RecordingSpec plain;
    plain.capture.duration = 1;
    plain.clicks = 3;
    testing::RecordingSpec withCamera = plain;
    withCamera.capture.codec = VideoCodec::hevc;
    withCamera.capture.width = 400;
    withCamera.capture.height = 250;
    withCamera.camera = testing::cameraSpec(1.5);
    withCamera.cameraDelay = -0.25;
    const Case cases[] = {{"screen only", plain}, {"with webcam", withCamera}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        ASSERT_TRUE(testing::makeRecordingFolder(dir / "rec", c.spec));
        auto events = EventsFile::load(dir / "rec" / "events.json");
        ASSERT_TRUE(events) << events.error().message;
        auto capture = probeMovie(dir / "rec" / "capture.mov");
        ASSERT_TRUE(capture);
        const TrackInfo* video = capture->firstTrack(TrackKind::video);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(events->meta.pixelWidth, video->pixelWidth);
        EXPECT_EQ(events->meta.pixelHeight, video->pixelHeight);
        EXPECT_NEAR(events->meta.duration, capture->duration.value_or(0), 0.03);
        EXPECT_EQ(events->clicks.size(), 3u);
        EXPECT_FALSE(events->samples.empty());
        EXPECT_EQ(std::filesystem::exists(dir / "rec" / "camera.mov"), c.spec.camera.has_value());
        EXPECT_EQ(events->meta.cameraDelay, c.spec.cameraDelay);
    }
}

}  // namespace
}  // namespace vm::media
