#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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

// Ten small pictures a second fit the queue's frame count many times over, yet once the
// oldest sample has waited two seconds new pictures are dropped, so what a crash would lose
// stays bounded in time; sound still goes in, and what was taken is written in order.
TEST(EncodingPipeline, DropsPicturesOnceTheOldestSampleHasWaitedTooLong) {
    auto writer = std::make_unique<HeldWriter>();
    HeldWriter& held = *writer;
    EncodingPipeline pipeline(std::move(writer));
    auto frame = std::make_shared<ScreenFrame>(ScreenFrame{16, 16, std::vector<uint8_t>(1024), 0});
    auto chunk = std::make_shared<AudioChunk>(AudioChunk{std::vector<float>(960), 0});
    const int offered = 27;  // one every 0.1 s: the last ones 2.5 s after the first queued
    std::vector<bool> taken;
    for (int n = 0; n < offered; ++n) {
        taken.push_back(pipeline.offerVideo(frame, n / 10.0));
        EXPECT_TRUE(pipeline.offerAudio(0, chunk, n / 10.0)) << "sound at " << n / 10.0 << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int n = 0; n < offered; ++n) {
        SCOPED_TRACE("picture at " + std::to_string(n / 10.0) + " s");
        if (n <= 18) {
            EXPECT_TRUE(taken[n]) << "waiting less than 2 s";
        }
        if (n >= 23) {
            EXPECT_FALSE(taken[n]) << "the oldest waiting longer than 2 s";
        }
    }
    held.release();
    ASSERT_TRUE(pipeline.finish());
    const auto pictures = held.pictures();
    std::vector<double> expected;
    for (int n = 0; n < offered; ++n) {
        if (taken[n])
            expected.push_back(n / 10.0);
    }
    EXPECT_EQ(pictures, expected);
    EXPECT_EQ(held.sounds().size(), size_t(offered));
    EXPECT_EQ(pipeline.counters().framesWritten, expected.size());
    EXPECT_EQ(pipeline.counters().framesDropped, offered - expected.size());
}

}  // namespace
}  // namespace vm
