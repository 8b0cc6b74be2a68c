#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/preview_fixture.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "media/preview_proxy.h"
#include "media/video_decoder.h"
#include "movie_packets.h"
#include "render/frame_composer.h"
#include "render/pip_video_compositor.h"
#include "support/event_loop.h"

namespace vm {
namespace {

using media::PreviewProxy;
using testing::TempDir;
namespace fs = std::filesystem;

std::vector<double> frameTimes(const fs::path& movie) {
    std::vector<double> times;
    auto decoder = media::VideoDecoder::open(movie);
    EXPECT_TRUE(decoder) << movie;
    if (!decoder) {
        return times;
    }
    for (;;) {
        auto frame = decoder->next();
        EXPECT_TRUE(frame);
        if (!frame || !frame.value()) {
            return times;
        }
        times.push_back(frame.value()->pts());
    }
}

testing::RecordingSpec recording(int width, int height, double rate, media::VideoCodec codec) {
    testing::RecordingSpec spec;
    spec.capture.width = width;
    spec.capture.height = height;
    spec.capture.frameRate = rate;
    spec.capture.duration = 2;
    spec.capture.codec = codec;
    return spec;
}

void overwrite(const fs::path& file, std::uintmax_t at, std::uintmax_t count, char byte) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    std::string bytes(count, byte);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ProxyCase {
    int width, height;
    double rate;
    media::VideoCodec codec;
};

TEST(PreviewProxyTest, IsAHalfSizeH264CopyWithShortKeyFrameSpacingAndTheOriginalsFrameTimes) {
    for (const ProxyCase& c : {ProxyCase{960, 600, 60, media::VideoCodec::hevc},
                               ProxyCase{722, 406, 30, media::VideoCodec::h264}}) {
        SCOPED_TRACE(std::to_string(c.width) + "×" + std::to_string(c.height));
        TempDir dir;
        ASSERT_TRUE(testing::makeRecordingFolder(dir.path(),
                                                 recording(c.width, c.height, c.rate, c.codec)));
        const fs::path movie = dir / "capture.mov";
        EXPECT_FALSE(PreviewProxy::usable(movie)) << "a proxy before one was made";

        auto made = PreviewProxy::make(movie, {});
        ASSERT_TRUE(made) << made.error().message;
        EXPECT_EQ(made.value(), dir / "capture.preview.mp4");
        EXPECT_EQ(PreviewProxy::usable(movie), made.value());
        EXPECT_FALSE(fs::exists(dir / "capture.preview.mp4.partial"));

        auto packets = testing::readMoviePackets(made.value());
        ASSERT_TRUE(packets);
        const testing::StreamPackets* video = packets->stream("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codec, "h264");
        EXPECT_EQ(video->width, c.width / 2);
        EXPECT_EQ(video->height, c.height / 2);
        EXPECT_EQ(packets->streams.size(), 1u) << "the proxy carries the picture only";
        ASSERT_FALSE(video->packets.empty());
        EXPECT_TRUE(video->packets.front().key);
        double lastKey = video->packets.front().pts;
        for (size_t i = 1; i < video->packets.size(); ++i) {
            // Without B-frames the file order is the showing order.
            EXPECT_GT(video->packets[i].pts, video->packets[i - 1].pts) << "packet " << i;
            if (video->packets[i].key) {
                lastKey = video->packets[i].pts;
            }
            EXPECT_LE(video->packets[i].pts - lastKey,
                      PreviewProxy::kKeyFrameInterval - 0.5 / c.rate)
                << "packet " << i << " is too far from a key frame";
        }

        std::vector<double> original = frameTimes(movie);
        std::vector<double> proxy = frameTimes(made.value());
        ASSERT_EQ(proxy.size(), original.size());
        for (size_t i = 0; i < original.size(); ++i) {
            EXPECT_NEAR(proxy[i], original[i], 1e-9) << "frame " << i;
        }
    }
}

TEST(PreviewProxyTest, AHalfWrittenDamagedStaleOrForeignProxyIsNotUsed) {
    TempDir dir;
    ASSERT_TRUE(
        testing::makeRecordingFolder(dir.path(), recording(640, 400, 30, media::VideoCodec::h264)));
    const fs::path movie = dir / "capture.mov";
    auto made = PreviewProxy::make(movie, {});
    ASSERT_TRUE(made) << made.error().message;
    const fs::path proxy = made.value();
    const fs::path kept = dir / "kept.mp4";
    fs::copy_file(proxy, kept);
    const auto size = fs::file_size(proxy);

    struct Damage {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Damage> damages = {
        {"still being written",
         [&] { fs::rename(proxy, fs::path(proxy) += PreviewProxy::kPartialSuffix); }},
        {"cut short", [&] { fs::resize_file(proxy, size / 2); }},
        {"empty", [&] { fs::resize_file(proxy, 0); }},
        {"its index overwritten", [&] { overwrite(proxy, size - 600, 600, '\x5a'); }},
        {"not a movie", [&] { std::ofstream(proxy) << "not a movie"; }},
        {"the movie changed since",
         [&] { fs::last_write_time(movie, fs::last_write_time(movie) + std::chrono::seconds(5)); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const auto modified = fs::last_write_time(movie);
        fs::copy_file(kept, proxy, fs::copy_options::overwrite_existing);
        ASSERT_EQ(PreviewProxy::usable(movie), proxy);
        damage.apply();
        EXPECT_FALSE(PreviewProxy::usable(movie));
        fs::remove(fs::path(proxy) += PreviewProxy::kPartialSuffix);
        fs::last_write_time(movie, modified);
    }

    // Another recording's proxy beside this movie.
    TempDir other;
    ASSERT_TRUE(testing::makeRecordingFolder(other.path(),
                                             recording(640, 400, 30, media::VideoCodec::hevc)));
    auto foreign = PreviewProxy::make(other / "capture.mov", {});
    ASSERT_TRUE(foreign);
    fs::copy_file(foreign.value(), proxy, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(PreviewProxy::usable(movie));
}

TEST(PreviewProxyTest, ACancelledOrFailedProxyLeavesNoFileBehind) {
    TempDir dir;
    ASSERT_TRUE(
        testing::makeRecordingFolder(dir.path(), recording(640, 400, 30, media::VideoCodec::h264)));
    const fs::path movie = dir / "capture.mov";
    int asked = 0;
    PreviewProxy::Options options;
    options.cancelled = [&] { return ++asked > 10; };
    EXPECT_FALSE(PreviewProxy::make(movie, options));
    EXPECT_FALSE(fs::exists(PreviewProxy::pathFor(movie)));
    EXPECT_FALSE(
        fs::exists(fs::path(PreviewProxy::pathFor(movie)) += PreviewProxy::kPartialSuffix));

    // A damaged movie: its middle overwritten.
    const auto size = fs::file_size(movie);
    overwrite(movie, size / 4, size / 2, '\0');
    auto damaged = PreviewProxy::make(movie, {});
    if (!damaged) {
        EXPECT_FALSE(fs::exists(PreviewProxy::pathFor(movie)));
    }
    EXPECT_FALSE(
        fs::exists(fs::path(PreviewProxy::pathFor(movie)) += PreviewProxy::kPartialSuffix));
    EXPECT_FALSE(PreviewProxy::make(dir / "missing.mov", {}));
}

TEST(PreviewProxyTest, TheJobWritesTheProxyAndItsEndCancelsIt) {
    TempDir dir;
    ASSERT_TRUE(
        testing::makeRecordingFolder(dir.path(), recording(640, 400, 30, media::VideoCodec::h264)));
    const fs::path movie = dir / "capture.mov";
    std::mutex mutex;
    std::optional<Result<fs::path>> outcome;
    {
        media::PreviewProxyJob job(
            movie,
            [&](Result<fs::path> made) {
                std::lock_guard lock(mutex);
                outcome = std::move(made);
            },
            0);
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (outcome) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(*outcome) << outcome->error().message;
    EXPECT_EQ(PreviewProxy::usable(movie), outcome->value());

    // With a usable proxy, or for a movie of no more pixels than the job's floor, there is
    // nothing to do.
    std::atomic<bool> called = false;
    for (int64_t floor : {int64_t{0}, int64_t{640} * 400}) {
        if (floor > 0) {
            fs::remove(outcome->value());
        }
        media::PreviewProxyJob job(
            movie, [&](Result<fs::path>) { called = true; }, floor);
    }
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(PreviewProxy::pathFor(movie)));

    {
        media::PreviewProxyJob job(
            movie, [&](Result<fs::path>) { called = true; }, 0);
    }
    // Ended at once: either nothing was written or the job finished before the end came.
    if (!called) {
        EXPECT_FALSE(fs::exists(PreviewProxy::pathFor(movie)));
    }
    EXPECT_FALSE(
        fs::exists(fs::path(PreviewProxy::pathFor(movie)) += PreviewProxy::kPartialSuffix));
}

// The player with the proxy allowed: which source each composed frame came from, and at
// what size.
class ProxyPlayerTest : public ::testing::Test {
  protected:
    struct Seen {
        double time;
        bool reduced;
        int width;
    };
    // Records each request's screen frame, then has the preview's compositor answer it.
    class Recording : public media::VideoCompositing {
      public:
        Recording(ProxyPlayerTest& test, PiPVideoCompositor::Config config)
            : test_(test), track_(config.screenTrackID), inner_(std::move(config)) {}
        void renderContextChanged(const media::RenderContext& context) override {
            inner_.renderContextChanged(context);
        }
        void startRequest(media::VideoCompositionRequest& request) override {
            if (const media::VideoFrame* frame = request.sourceFrame(track_)) {
                std::lock_guard lock(test_.mutex_);
                test_.seen_.push_back(
                    {request.compositionTime(), request.isReduced(track_), frame->width()});
            }
            inner_.startRequest(request);
        }

      private:
        ProxyPlayerTest& test_;
        int32_t track_;
        PiPVideoCompositor inner_;
    };

    void SetUp() override {
        testing::ensureGuiApplication();
        spec_ = recording(960, 600, 30, media::VideoCodec::h264);
        spec_.capture.duration = 3;
        ASSERT_TRUE(testing::makeRecordingFolder(dir_.path(), spec_));
        auto made = PreviewProxy::make(dir_ / "capture.mov", {});
        ASSERT_TRUE(made) << made.error().message;
        proxy_ = made.value();
    }

    // Shows the frame at each time, paused, on a canvas capped at `cap` pixels, with the
    // proxy allowed only before `until` seconds.
    std::vector<Seen> show(const std::vector<double>& times, double until, int cap) {
        KeptRange all;
        all.end = spec_.capture.duration;
        auto preview = testing::makePreview(dir_.path(), spec_, {all}, cap, proxy_);
        EXPECT_TRUE(preview);
        if (!preview) {
            return {};
        }
        auto item = std::make_shared<media::PlayerItem>(*preview->item);
        media::VideoComposition& video = *item->videoComposition;
        video.reducedFits = [fits = video.reducedFits, until](double time) {
            return time < until && fits(time);
        };
        PiPVideoCompositor::Config config = preview->config;
        config.videoCompositionID = video.id();
        video.customCompositor = [this, config] {
            return std::make_unique<Recording>(*this, config);
        };
        {
            std::lock_guard lock(mutex_);
            seen_.clear();
        }
        media::Player player;
        player.replaceCurrentItem(item);
        for (double time : times) {
            bool done = false;
            player.seek(time, 0, 0, [&](bool) { done = true; });
            EXPECT_TRUE(testing::runEventsUntil([&] { return done; })) << "seek to " << time;
        }
        EXPECT_EQ(player.frameCounts().failed, 0);
        std::lock_guard lock(mutex_);
        return seen_;
    }

    static const Seen* at(const std::vector<Seen>& seen, double time) {
        auto found = std::find_if(seen.rbegin(), seen.rend(),
                                  [&](const Seen& s) { return std::abs(s.time - time) < 1e-6; });
        return found == seen.rend() ? nullptr : &*found;
    }

    TempDir dir_;
    testing::RecordingSpec spec_;
    fs::path proxy_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(ProxyPlayerTest, ReadsTheProxyWhereTheScreenIsDrawnAtHalfSizeAndTheOriginalElsewhere) {
    // A 400-pixel canvas draws the 960-pixel screen at less than half its size; the proxy
    // is allowed in the first second only.
    const std::vector<Seen> seen = show({0.5, 1.5, 0.7, 2.5}, 1.0, 400);
    for (double time : {0.5, 0.7}) {
        const Seen* frame = at(seen, time);
        ASSERT_TRUE(frame) << time;
        EXPECT_TRUE(frame->reduced) << time;
        EXPECT_EQ(frame->width, 480) << time;
    }
    for (double time : {1.5, 2.5}) {
        const Seen* frame = at(seen, time);
        ASSERT_TRUE(frame) << time;
        EXPECT_FALSE(frame->reduced) << time;
        EXPECT_EQ(frame->width, 960) << time;
    }
}

TEST_F(ProxyPlayerTest, ThePlayerReadsTheOriginalWhereTheScreenIsDrawnLarger) {
    // On a 1600-pixel canvas the 960-pixel screen is drawn larger than half its size.
    const std::vector<Seen> seen = show({0.5, 1.5}, 10, 1600);
    EXPECT_TRUE(at(seen, 0.5) && at(seen, 1.5));
    for (const Seen& frame : seen) {
        EXPECT_FALSE(frame.reduced) << frame.time;
        EXPECT_EQ(frame.width, 960) << frame.time;
    }
}

TEST_F(ProxyPlayerTest, ADamagedProxyGivesWayToTheOriginal) {
    // The proxy's pictures overwritten while its index stays intact: it opens, but its
    // frames cannot be decoded.
    const auto size = fs::file_size(proxy_);
    overwrite(proxy_, 64, size / 2, '\0');
    const std::vector<Seen> seen = show({0.5, 1.2, 2.5}, 10, 400);
    for (double time : {0.5, 1.2, 2.5}) {
        const Seen* frame = at(seen, time);
        ASSERT_TRUE(frame) << time;
        EXPECT_EQ(frame->width, frame->reduced ? 480 : 960) << time;
    }
    EXPECT_FALSE(at(seen, 2.5)->reduced) << "the damaged proxy was still read";
}

}  // namespace
}  // namespace vm
