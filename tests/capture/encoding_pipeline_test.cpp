#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "capture/encoding_pipeline.h"

namespace vm {
namespace {

// A writer that holds every call until released: an encoder that has fallen far behind.
class HeldWriter final : public CaptureMovieWriter {
  public:
    Result<void> writeVideo(const ScreenFrame&, double pts) override {
        wait();
        std::lock_guard lock(mutex_);
        pictures_.push_back(pts);
        return {};
    }
    Result<void> writeAudio(int, const AudioChunk&, double pts) override {
        wait();
        std::lock_guard lock(mutex_);
        sounds_.push_back(pts);
        return {};
    }
    Result<void> finish() override { return {}; }

    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    std::vector<double> pictures() {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    std::vector<double> sounds() {
        std::lock_guard lock(mutex_);
        return sounds_;
    }

  private:
    void wait() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::vector<double> pictures_;
    std::vector<double> sounds_;
};

// Ten small pictures a second fit the queue's frame count many times over, yet a picture that
// has waited more than two seconds when its turn comes is dropped rather than written, so
// what a crash would lose stays bounded in time however far the encoder falls behind; sound
// is never dropped for it, and what is written keeps its order.
TEST(EncodingPipeline, DropsPicturesThatWaitedTooLong) {
    auto writer = std::make_unique<HeldWriter>();
    HeldWriter& held = *writer;
    EncodingPipeline pipeline(std::move(writer));
    auto frame = std::make_shared<ScreenFrame>(ScreenFrame{16, 16, std::vector<uint8_t>(1024), 0});
    auto chunk = std::make_shared<AudioChunk>(AudioChunk{std::vector<float>(960), 0});
    // One every 0.1 s for 2.7 s; the first is taken at once and held in the writer.
    const int offered = 27;
    std::vector<double> offeredAt;
    for (int n = 0; n < offered; ++n) {
        offeredAt.push_back(nanosecondsToSeconds(monotonicNanoseconds()));
        EXPECT_TRUE(pipeline.offerVideo(frame, n / 10.0)) << "picture at " << n / 10.0 << " s";
        EXPECT_TRUE(pipeline.offerAudio(0, chunk, n / 10.0)) << "sound at " << n / 10.0 << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double releasedAt = nanosecondsToSeconds(monotonicNanoseconds());
    held.release();
    ASSERT_TRUE(pipeline.finish());
    const auto pictures = held.pictures();
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.front(), 0.0) << "taken before the writer was held";
    for (int n = 1; n < offered; ++n) {
        const bool written =
            std::find(pictures.begin(), pictures.end(), n / 10.0) != pictures.end();
        SCOPED_TRACE("picture at " + std::to_string(n / 10.0) + " s");
        // Its turn comes once the writer is released, within moments.
        const double waited = releasedAt - offeredAt[n];
        if (waited > 2.05) {
            EXPECT_FALSE(written) << "waited more than 2 s";
        }
        if (waited < 1.6) {
            EXPECT_TRUE(written) << "waited less than 2 s";
        }
    }
    EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
    EXPECT_EQ(held.sounds().size(), size_t(offered));
    EXPECT_EQ(pipeline.counters().framesWritten, pictures.size());
    EXPECT_EQ(pipeline.counters().framesDropped, offered - pictures.size());
}

}  // namespace
}  // namespace vm
