#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <iterator>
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
    bool firstFragmentOpen() const override { return false; }
    Result<void> fillSilenceToFirstCut() override { return {}; }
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
    // Whether a call is being held.
    bool holding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }

  private:
    void wait() {
        std::unique_lock lock(mutex_);
        holding_ = true;
        wake_.wait(lock, [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    bool holding_ = false;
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
    auto chunk = std::make_shared<AudioChunk>(AudioChunk{std::vector<float>(960), 0});
    // One every 0.1 s for 2.7 s; the first is taken at once and held in the writer.
    const int offered = 27;
    std::vector<double> offeredAt;
    for (int n = 0; n < offered; ++n) {
        offeredAt.push_back(nanosecondsToSeconds(monotonicNanoseconds()));
        auto frame = std::make_shared<ScreenFrame>(
            ScreenFrame{16, 16, std::vector<uint8_t>(1024), monotonicNanoseconds()});
        EXPECT_TRUE(pipeline.offerVideo(frame, n / 10.0)) << "picture at " << n / 10.0 << " s";
        while (n == 0 && !held.holding())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(pipeline.offerAudio(0, chunk, n / 10.0)) << "sound at " << n / 10.0 << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double releasedAt = nanosecondsToSeconds(monotonicNanoseconds());
    held.release();
    ASSERT_TRUE(pipeline.finish());
    // The last picture may be written again if the stop comes late.
    const auto written = held.pictures();
    std::vector<double> pictures;
    std::copy_if(written.begin(), written.end(), std::back_inserter(pictures),
                 [](double pts) { return pts <= 2.6; });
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
    EXPECT_EQ(pipeline.counters().framesWritten, written.size());
    EXPECT_EQ(pipeline.counters().framesDropped, offered - pictures.size());
}

// A still screen while the encoder gets no processor (the machine busy): none of the
// repeats due was written when the stop came, yet the last picture lasts to the stop's
// moment, a frame short of it so its nominal duration ends there, and every repeat that
// was not written is counted.
TEST(EncodingPipeline, TheLastPictureLastsToTheStopHoweverFewRepeatsTheEncoderWrote) {
    auto writer = std::make_unique<HeldWriter>();
    HeldWriter& held = *writer;
    EncodingPipeline pipeline(std::move(writer));
    auto still = std::make_shared<ScreenFrame>(
        ScreenFrame{16, 16, std::vector<uint8_t>(1024), monotonicNanoseconds()});
    ASSERT_TRUE(pipeline.offerVideo(still, 0.0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!held.holding() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(held.holding());
    pipeline.endStill();
    held.release();
    const double stop = 1.5;
    ASSERT_TRUE(pipeline.finish(stop));

    const auto pictures = held.pictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures.front(), 0.0);
    EXPECT_DOUBLE_EQ(pictures.back(), stop - EncodingPipeline::kFirstRepeatSeconds);
    EXPECT_EQ(pipeline.counters().framesWritten, 2u);
    // One picture per 0.1 s: 15, of which two were written.
    EXPECT_EQ(pipeline.counters().framesDropped, 13u);
}

// Takes every call at once and notes when each picture came.
class NotingWriter final : public CaptureMovieWriter {
  public:
    struct Picture {
        const ScreenFrame* frame;
        double pts;
        int64_t writtenNs;
    };
    Result<void> writeVideo(const ScreenFrame& frame, double pts) override {
        std::lock_guard lock(mutex_);
        pictures_.push_back({&frame, pts, monotonicNanoseconds()});
        return {};
    }
    Result<void> writeAudio(int, const AudioChunk&, double) override { return {}; }
    bool firstFragmentOpen() const override { return false; }
    Result<void> fillSilenceToFirstCut() override { return {}; }
    Result<void> finish() override { return {}; }
    std::vector<Picture> pictures() {
        std::lock_guard lock(mutex_);
        return pictures_;
    }

  private:
    std::mutex mutex_;
    std::vector<Picture> pictures_;
};

// A still screen sends no pictures, yet the movie must keep reaching the file: the last
// picture is written again at every 0.1 s of its time, each no sooner than 0.1 s after that
// time (so a picture still on its way comes first), and a picture that comes in after a
// repeat of the one before it anyway follows the repeat instead of failing the movie with
// a time that goes back. Once the recording stops, nothing is written again.
TEST(EncodingPipeline, WritesTheLastPictureAgainWhileTheScreenIsStill) {
    auto writer = std::make_unique<NotingWriter>();
    NotingWriter& noting = *writer;
    EncodingPipeline pipeline(std::move(writer));
    const int64_t takenNs = monotonicNanoseconds();
    auto still =
        std::make_shared<ScreenFrame>(ScreenFrame{16, 16, std::vector<uint8_t>(1024), takenNs});
    ASSERT_TRUE(pipeline.offerVideo(still, 1.0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (noting.pictures().size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken 50 ms after the still one, it was held up on its way until now.
    auto late = std::make_shared<ScreenFrame>(
        ScreenFrame{16, 16, std::vector<uint8_t>(1024), takenNs + 50'000'000});
    ASSERT_TRUE(pipeline.offerVideo(late, 1.05));
    // The stop: taken long ago, the late picture would be due again at once.
    pipeline.endStill();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(pipeline.finish());

    const auto pictures = noting.pictures();
    ASSERT_GE(pictures.size(), 5u);
    EXPECT_EQ(pictures.front().pts, 1.0);
    double before = 1.0;
    for (size_t i = 1; i + 1 < pictures.size(); ++i) {
        const auto& repeat = pictures[i];
        SCOPED_TRACE("repeat at " + std::to_string(repeat.pts) + " s");
        EXPECT_EQ(repeat.frame, still.get());
        EXPECT_GT(repeat.pts, before);
        const double periods = (repeat.pts - 1.0) / EncodingPipeline::kStillRepeatSeconds;
        EXPECT_NEAR(periods, std::round(periods), 1e-9) << "on the 0.1 s beat";
        EXPECT_GE(nanosecondsToSeconds(repeat.writtenNs - takenNs), repeat.pts - 1.0 + 0.1);
        before = repeat.pts;
    }
    EXPECT_EQ(pictures.back().frame, late.get()) << "written again after the stop";
    EXPECT_GT(pictures.back().pts, before);
    EXPECT_LT(pictures.back().pts, before + 0.01);
    EXPECT_EQ(pipeline.counters().framesWritten, pictures.size());
    EXPECT_EQ(pipeline.counters().framesDropped, 0u);
}

// Notes every call in order with when it came. Its first fragment closes once a number of
// pictures were written (an encoder that hands its first picture out only after a few more
// went in); each picture takes a while to write, and one of them, when asked, far longer
// (the encoder kept from the processors on a busy machine).
class FirstFragmentWriter final : public CaptureMovieWriter {
  public:
    enum class Kind { picture, sound, silence };
    struct Call {
        Kind kind;
        double pts;
        int64_t atNs;
    };
    FirstFragmentWriter(size_t picturesToClose, std::chrono::milliseconds perPicture,
                        size_t slowPicture = 0, std::chrono::milliseconds slowFor = {})
        : picturesToClose_(picturesToClose),
          perPicture_(perPicture),
          slowPicture_(slowPicture),
          slowFor_(slowFor) {}

    Result<void> writeVideo(const ScreenFrame&, double pts) override {
        const size_t number = ++picturesBegun_;
        std::this_thread::sleep_for(number == slowPicture_ ? slowFor_ : perPicture_);
        note(Kind::picture, pts);
        return {};
    }
    // How many pictures the writer began to write.
    size_t picturesBegun() const { return picturesBegun_; }
    Result<void> writeAudio(int, const AudioChunk&, double pts) override {
        note(Kind::sound, pts);
        return {};
    }
    bool firstFragmentOpen() const override {
        std::lock_guard lock(mutex_);
        return std::count_if(calls_.begin(), calls_.end(), [](const Call& c) {
                   return c.kind == Kind::picture;
               }) < std::ptrdiff_t(picturesToClose_);
    }
    Result<void> fillSilenceToFirstCut() override {
        note(Kind::silence, 0);
        return {};
    }
    Result<void> finish() override { return {}; }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void note(Kind kind, double pts) {
        std::lock_guard lock(mutex_);
        calls_.push_back({kind, pts, monotonicNanoseconds()});
    }

    const size_t picturesToClose_;
    const std::chrono::milliseconds perPicture_;
    const size_t slowPicture_;
    const std::chrono::milliseconds slowFor_;
    std::atomic<size_t> picturesBegun_{0};
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

std::vector<FirstFragmentWriter::Call> callsOf(const std::vector<FirstFragmentWriter::Call>& calls,
                                               FirstFragmentWriter::Kind kind) {
    std::vector<FirstFragmentWriter::Call> of;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(of),
                 [kind](const auto& call) { return call.kind == kind; });
    return of;
}

// Nothing of a movie is on disk before its first fragment closes, and the encoder hands
// pictures out only after a few more went in: while that fragment is open, a still screen's
// picture is written again at the grabber's fastest rate, then every 0.1 s of its time as
// before, each no sooner than a period after its time.
TEST(EncodingPipeline, RepeatsAStillPictureFastUntilTheFirstFragmentCloses) {
    constexpr size_t kCloses = 10;
    auto writer = std::make_unique<FirstFragmentWriter>(kCloses, std::chrono::milliseconds(0));
    FirstFragmentWriter& noting = *writer;
    EncodingPipeline pipeline(std::move(writer));
    const int64_t takenNs = monotonicNanoseconds();
    auto still =
        std::make_shared<ScreenFrame>(ScreenFrame{16, 16, std::vector<uint8_t>(1024), takenNs});
    ASSERT_TRUE(pipeline.offerVideo(still, 0.0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (callsOf(noting.calls(), FirstFragmentWriter::Kind::picture).size() < kCloses + 3 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(pipeline.finish());

    const auto pictures = callsOf(noting.calls(), FirstFragmentWriter::Kind::picture);
    ASSERT_GE(pictures.size(), kCloses + 3);
    double before = 0;
    for (size_t i = 1; i < pictures.size(); ++i) {
        const auto& repeat = pictures[i];
        SCOPED_TRACE("repeat " + std::to_string(i) + " at " + std::to_string(repeat.pts) + " s");
        // The one that closes the fragment was written while it was open.
        const double period = i <= kCloses ? EncodingPipeline::kFirstRepeatSeconds
                                           : EncodingPipeline::kStillRepeatSeconds;
        const double periods = (repeat.pts - before) / period;
        EXPECT_GE(periods, 1 - 1e-9);
        EXPECT_NEAR(periods, std::round(periods), 1e-6) << "a whole number of periods on";
        EXPECT_GE(nanosecondsToSeconds(repeat.atNs - takenNs), repeat.pts + period - 1e-6);
        before = repeat.pts;
    }
    EXPECT_EQ(pipeline.counters().framesWritten, pictures.size());
}

// Sound that comes while pictures wait for a slow encoder is written first. The first
// fragment waits for every sound track's first sound, however late it comes: only when it is
// still open kFirstSoundWaitSeconds after the first picture was written is the writer told,
// once, to give the tracks that have had no sound their silence to the fragment's end.
TEST(EncodingPipeline, SoundGoesAheadOfWaitingPicturesAndTheFirstFragmentWaitsForIt) {
    struct Case {
        const char* name;
        size_t picturesToClose;  // a fragment waiting for sound never closes on pictures
        bool silence;
    };
    for (const Case& c : {Case{"the sound came", 4, false}, Case{"no sound came", 1000, true}}) {
        SCOPED_TRACE(c.name);
        auto writer =
            std::make_unique<FirstFragmentWriter>(c.picturesToClose, std::chrono::milliseconds(40));
        FirstFragmentWriter& noting = *writer;
        EncodingPipeline pipeline(std::move(writer));
        const int64_t takenNs = monotonicNanoseconds();
        for (int n = 0; n < 8; ++n) {
            auto frame = std::make_shared<ScreenFrame>(
                ScreenFrame{16, 16, std::vector<uint8_t>(1024), takenNs + n * 16'666'667});
            ASSERT_TRUE(pipeline.offerVideo(frame, n / 60.0));
        }
        auto chunk = std::make_shared<AudioChunk>(AudioChunk{std::vector<float>(960), 0});
        ASSERT_TRUE(pipeline.offerAudio(0, chunk, 0.01));
        // Past the first fragment's wait for sound, by the clock and by the writer's calls.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto waited = [&] {
            const auto calls = noting.calls();
            const auto pictures = callsOf(calls, FirstFragmentWriter::Kind::picture);
            return pictures.size() >= 8 &&
                   nanosecondsToSeconds(monotonicNanoseconds() - pictures.front().atNs) >
                       EncodingPipeline::kFirstSoundWaitSeconds + 0.5 &&
                   (!c.silence || !callsOf(calls, FirstFragmentWriter::Kind::silence).empty());
        };
        while (!waited() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(pipeline.finish());

        const auto calls = noting.calls();
        const auto sound = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.kind == FirstFragmentWriter::Kind::sound;
        });
        ASSERT_NE(sound, calls.end());
        EXPECT_LE(sound - calls.begin(), 1) << "behind the picture being written at most";
        const auto pictures = callsOf(calls, FirstFragmentWriter::Kind::picture);
        ASSERT_FALSE(pictures.empty());
        const auto silence = callsOf(calls, FirstFragmentWriter::Kind::silence);
        EXPECT_EQ(silence.size(), c.silence ? 1u : 0u);
        EXPECT_EQ(pipeline.counters().silenceAtStart, c.silence);
        if (!silence.empty()) {
            EXPECT_GE(nanosecondsToSeconds(silence.front().atNs - pictures.front().atNs),
                      EncodingPipeline::kFirstSoundWaitSeconds - 0.001)
                << "the silence waits for the sound";
        }
        EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end(),
                                   [](const auto& a, const auto& b) { return a.pts < b.pts; }));
    }
}

// On a busy machine the encoder may spend longer than the first fragment's wait for sound
// on one picture, while the sound comes in behind it: that sound came in time and is the
// track's start. It is written before the tracks still without sound get their silence, so
// none of it is lost to the silence.
TEST(EncodingPipeline, SoundThatCameWhileTheEncoderWasBusyIsWrittenBeforeAnySilence) {
    const auto slowFor = std::chrono::milliseconds(
        std::llround(EncodingPipeline::kFirstSoundWaitSeconds * 1000) + 500);
    auto writer =
        std::make_unique<FirstFragmentWriter>(1000, std::chrono::milliseconds(0), 2, slowFor);
    FirstFragmentWriter& noting = *writer;
    EncodingPipeline pipeline(std::move(writer));
    const int64_t takenNs = monotonicNanoseconds();
    for (int n = 0; n < 2; ++n) {
        auto frame = std::make_shared<ScreenFrame>(
            ScreenFrame{16, 16, std::vector<uint8_t>(1024), takenNs + n * 16'666'667});
        ASSERT_TRUE(pipeline.offerVideo(frame, n / 60.0));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (noting.picturesBegun() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(noting.picturesBegun(), 2u) << "the slow picture is being written";
    auto chunk = std::make_shared<AudioChunk>(AudioChunk{std::vector<float>(960), 0});
    ASSERT_TRUE(pipeline.offerAudio(0, chunk, 0.01));
    // Past the slow picture and the wait for sound, which the still picture's repeats show.
    while (callsOf(noting.calls(), FirstFragmentWriter::Kind::picture).size() < 4 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(pipeline.finish());

    const auto calls = noting.calls();
    const auto first = [&](FirstFragmentWriter::Kind kind) {
        return std::find_if(calls.begin(), calls.end(),
                            [kind](const auto& call) { return call.kind == kind; });
    };
    const auto sound = first(FirstFragmentWriter::Kind::sound);
    ASSERT_NE(sound, calls.end()) << "the sound was written";
    const auto silence = first(FirstFragmentWriter::Kind::silence);
    EXPECT_LT(sound - calls.begin(), silence - calls.begin()) << "the sound came before silence";
    const auto pictures = callsOf(calls, FirstFragmentWriter::Kind::picture);
    ASSERT_GE(pictures.size(), 2u);
    EXPECT_GE(nanosecondsToSeconds(sound->atNs - pictures.front().atNs),
              EncodingPipeline::kFirstSoundWaitSeconds)
        << "the sound was written after the wait for it ended";
}

}  // namespace
}  // namespace vm
