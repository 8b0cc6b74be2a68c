#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "fixtures/image_frame_code.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "media/still_image.h"
#include "support/event_loop.h"
#include "support/machine_load.h"
#include "timeline/clip_composition_builder.h"

namespace vm::media {
namespace {

using testing::TempDir;

constexpr double kSourceRate = 30;
constexpr double kSourceFrame = 1 / kSourceRate;
constexpr double kOutputFrame = 1.0 / 60;
constexpr int64_t kSourceFrames = 120;  // 4 s at 30 frames per second

// Shows each screen frame as it is, scaled to the render size: the picture keeps the
// frame number it was recorded with.
class PlainCompositor : public VideoCompositing {
  public:
    explicit PlainCompositor(int32_t screenTrack) : screenTrack_(screenTrack) {}
    void renderContextChanged(const RenderContext&) override {}
    void startRequest(VideoCompositionRequest& request) override {
        const VideoFrame* screen = request.sourceFrame(screenTrack_);
        if (!screen) {
            request.finish(Error::make(50, ""));
            return;
        }
        const RenderContext& context = request.renderContext();
        auto converted = convertToBgra(screen->view(), context.width(), context.height());
        QImage buffer = context.newPixelBuffer();
        if (!converted || buffer.isNull()) {
            request.finish(Error::make(51, ""));
            return;
        }
        for (int y = 0; y < context.height(); ++y) {
            std::memcpy(buffer.scanLine(y), converted->pixels.data() + y * context.width() * 4,
                        static_cast<size_t>(context.width()) * 4);
        }
        request.finish(std::move(buffer));
    }

  private:
    int32_t screenTrack_;
};

// The buffer the sound server holds for this process's playing streams, in seconds: the
// largest "Buffer Latency" pactl lists for them; nothing when none plays.
std::optional<double> ourPlaybackBuffer() {
    FILE* out = popen("pactl list sink-inputs 2>/dev/null", "r");
    if (!out) {
        return std::nullopt;
    }
    const std::string ours = "application.process.id = \"" + std::to_string(getpid()) + "\"";
    std::optional<double> largest;
    double buffer = 0;
    bool mine = false;
    auto endBlock = [&] {
        if (mine) {
            largest = std::max(largest.value_or(0), buffer);
        }
        buffer = 0;
        mine = false;
    };
    char line[512];
    while (fgets(line, sizeof line, out)) {
        std::string text(line);
        if (text.rfind("Sink Input #", 0) == 0) {
            endBlock();
        } else if (auto at = text.find("Buffer Latency: "); at != std::string::npos) {
            buffer = std::atof(text.c_str() + at + 16) / 1e6;
        } else if (text.find(ours) != std::string::npos) {
            mine = true;
        }
    }
    endBlock();
    pclose(out);
    return largest;
}

KeptRange kept(double start, double end, std::optional<double> speed = std::nullopt) {
    KeptRange range;
    range.start = start;
    range.end = end;
    range.speed = speed;
    return range;
}

class PlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testing::ensureGuiApplication();
        dir_ = new TempDir;
        testing::RecordingSpec spec;
        spec.capture.duration = 4;
        spec.capture.frameRate = kSourceRate;
        ASSERT_TRUE(testing::makeRecordingFolder(dir_->path(), spec));
    }
    static void TearDownTestSuite() { delete dir_; }

    // An edit with two cuts and three speeds: 1 s at 1×, 1 s at 2×, 1 s at ½× (3.5 s).
    void SetUp() override {
        ClipCompositionBuilder::Request request;
        request.asset = *dir_ / "capture.mov";
        request.fullDuration = 4;
        request.keptRanges = {kept(0, 1), kept(1.5, 2.5, 2), kept(3, 4, 0.5)};
        auto built = ClipCompositionBuilder::build(request);
        ASSERT_TRUE(built) << built.error().message;
        built_ = std::make_unique<ClipCompositionBuilder::Built>(std::move(built.value()));
        auto item = std::make_shared<PlayerItem>();
        item->composition = built_->composition;
        item->audioMix = built_->audioMix;
        VideoComposition video;
        int32_t screen = built_->screenTrackID;
        video.customCompositor = [screen] { return std::make_unique<PlainCompositor>(screen); };
        video.renderWidth = 320;
        video.renderHeight = 240;
        video.trackIDs = {screen};
        item->videoComposition = video;
        item_ = item;
        player_ = std::make_unique<Player>();
        QObject::connect(player_.get(), &Player::frameShown, player_.get(),
                         [this](const QImage& frame, double time) {
                             shown_.push_back({time, testing::frameCodeOf(frame), frame.size()});
                         });
        player_->replaceCurrentItem(item_);
        ASSERT_TRUE(testing::runEventsUntil([&] { return !shown_.empty(); }));
    }

    // The source frame the edit shows at output time t. Exactly on a cut the clip that
    // begins there plays; at the end the last frame stays.
    int64_t expectedFrame(double t) const {
        double source =
            built_->clipMap.sourceTime(std::min(t + 1e-9, built_->clipMap.outputDuration()));
        auto frame = static_cast<int64_t>(std::floor(source * kSourceRate + 1e-6));
        return std::min<int64_t>(frame, kSourceFrames - 1);
    }
    bool seekAndWait(double time, double before, double after) {
        bool done = false;
        player_->seek(time, before, after, [&](bool finished) { done = finished; });
        return testing::runEventsUntil([&] { return done; });
    }

    struct Shown {
        double time;
        std::optional<uint32_t> code;
        QSize size;
    };
    static TempDir* dir_;
    std::unique_ptr<ClipCompositionBuilder::Built> built_;
    std::shared_ptr<const PlayerItem> item_;
    std::unique_ptr<Player> player_;
    std::vector<Shown> shown_;
};
TempDir* PlayerTest::dir_ = nullptr;

TEST(PlaybackClockTest, TheSoundSteersTheClockWithoutStoppingIt) {
    PlaybackClock clock;
    clock.setEnd(100);
    const double h = 1000;  // a host instant; every reading below is relative to it
    uint64_t run = clock.run(10, 1, h);
    EXPECT_EQ(clock.timeAt(h - 0.5), 10);  // before the start instant it stands still
    clock.sync(9.5, h - 0.2, run);         // nor does the silence before the start move it
    EXPECT_EQ(clock.timeAt(h), 10);
    EXPECT_EQ(clock.timeAt(h + 1), 11);

    // A little ahead: the clock runs faster until it meets the sound, never jumping.
    clock.sync(11.02, h + 1, run);
    EXPECT_NEAR(clock.timeAt(h + 1), 11, 1e-9);
    EXPECT_NEAR(clock.timeAt(h + 1.1), 11 + 0.1 * (1 + 0.02 / PlaybackClock::kSteerSeconds), 1e-9);
    // Far ahead (the device skipped): joined at once.
    clock.sync(12, h + 1.1, run);
    EXPECT_NEAR(clock.timeAt(h + 1.1), 12, 1e-9);
    // Behind, however far (a device that started late or stalled): the clock slows by at
    // most kMaxSteer and keeps moving, every reading later than the one before.
    clock.sync(11, h + 1.2, run);
    const double slowest = 1 - PlaybackClock::kMaxSteer;
    EXPECT_NEAR(clock.timeAt(h + 1.2), 12.1, 1e-9);
    EXPECT_NEAR(clock.timeAt(h + 1.7), 12.1 + 0.5 * slowest, 1e-9);
    // A report stamped before the latest reading is weighed at that reading.
    clock.sync(12.6, h + 1.6, run);
    EXPECT_NEAR(clock.timeAt(h + 1.7), 12.1 + 0.5 * slowest, 1e-9);
    EXPECT_GT(clock.timeAt(h + 1.8), clock.timeAt(h + 1.7));

    const double before = clock.timeAt(h + 1.9);
    clock.sync(50, h + 1.9, run - 1);  // a report of an older run is ignored
    EXPECT_EQ(clock.timeAt(h + 1.9), before);
    EXPECT_EQ(clock.timeAt(h + 500), 100);  // never past the end

    run = clock.run(20, 2, h);
    EXPECT_NEAR(clock.timeAt(h + 0.3), 20.6, 1e-9);  // no report: the host clock leads
    clock.pause(40);
    clock.sync(45, h, run);
    EXPECT_EQ(clock.time(), 40);
    EXPECT_EQ(clock.rate(), 0);
}

TEST_F(PlayerTest, ANewItemShowsItsFirstFrameAtZero) {
    EXPECT_EQ(player_->currentTime(), 0);
    ASSERT_TRUE(shown_.front().code);
    EXPECT_EQ(*shown_.front().code, 0u);
    EXPECT_NEAR(player_->duration(), 3.5, 1e-9);
}

// Taking the item away clears the picture, so a view never keeps showing a recording that
// is no longer there (the next one may have no frame to show where the playhead stands).
TEST_F(PlayerTest, NoItemShowsNoPicture) {
    ASSERT_FALSE(player_->currentFrame().isNull());
    bool cleared = false;
    QObject::connect(player_.get(), &Player::frameShown, player_.get(),
                     [&](const QImage& frame, double) { cleared = frame.isNull(); });
    player_->replaceCurrentItem(nullptr);
    EXPECT_TRUE(player_->currentFrame().isNull());
    EXPECT_TRUE(cleared);
}

TEST_F(PlayerTest, PlayingShowsTheFramesOfTheEditAtTheTimesItReports) {
    struct Report {
        double time;
    };
    std::vector<Report> reports;
    player_->addPeriodicTimeObserver(1.0 / 30, [&](double t) {
        if (player_->isPlaying()) {
            reports.push_back({t});
        }
    });
    bool ended = false;
    player_->addEndObserver([&] { ended = true; });
    for (double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(seekAndWait(0, 0, 0));
        shown_.clear();
        reports.clear();
        ended = false;
        player_->setRate(rate);
        ASSERT_TRUE(testing::runEventsUntil([&] { return ended; }));
        EXPECT_FALSE(player_->isPlaying());
        EXPECT_NEAR(player_->currentTime(), 3.5, 1e-9);

        ASSERT_GT(shown_.size(), 10u);
        for (const Shown& frame : shown_) {
            SCOPED_TRACE(frame.time);
            ASSERT_TRUE(frame.code);
            EXPECT_LE(std::abs(static_cast<int64_t>(*frame.code) - expectedFrame(frame.time)), 1);
        }
        for (size_t i = 1; i < shown_.size(); ++i) {
            EXPECT_GT(shown_[i].time, shown_[i - 1].time);
        }
        // The reports run forward with the frames; how closely they follow each other in
        // wall time is measured by the player benchmark, not asserted here.
        EXPECT_GT(reports.size(), 5u);
        for (size_t i = 1; i < reports.size(); ++i) {
            EXPECT_GE(reports[i].time, reports[i - 1].time);
        }
    }
    EXPECT_EQ(player_->frameCounts().failed, 0);
}

TEST_F(PlayerTest, SeeksLandExactlyOrWithinTheirTolerance) {
    struct Case {
        const char* name;
        double time;
        double tolerance;
    };
    const Case cases[] = {
        {"exact inside the first clip", 0.517, 0},
        {"exact inside the fast clip", 1.23, 0},
        {"exact inside the slow clip", 2.9001, 0},
        {"exact back near the start", 0.05, 0},
        {"tolerant inside the fast clip", 1.4093, 1.0 / 30},
        {"tolerant inside the slow clip", 3.011, 1.0 / 30},
        {"exact past the end clamps", 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seekAndWait(c.time, c.tolerance, c.tolerance));
        double target = std::min(c.time, 3.5);
        double landed = player_->currentTime();
        if (c.tolerance == 0) {
            EXPECT_EQ(landed, target);
        } else {
            EXPECT_LE(std::abs(landed - target), c.tolerance + 1e-9);
        }
        EXPECT_NEAR(player_->currentFrameTime(), landed, 1e-9);
        auto code = testing::frameCodeOf(player_->currentFrame());
        ASSERT_TRUE(code);
        EXPECT_EQ(static_cast<int64_t>(*code), expectedFrame(landed));
    }
}

// The source has key frames at 0 s and 2 s (frames 0 and 60).
TEST_F(PlayerTest, AScrubShowsANearbyKeyFrameAtOnceThenTheExactFrame) {
    struct Case {
        const char* name;
        double time;
        std::optional<int64_t> standIn;  // the key frame shown first
    };
    const Case cases[] = {
        // Output 1.2 s is source 1.9 s in the fast clip (1.5 s … 2.5 s): the key frame at
        // 2 s lies in the clip and is nearer than the one at 0 s, which lies outside it.
        {"far from the decoder: the key frame, then the frame", 1.2, 60},
        {"a few frames later: at hand", 1.24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown_.clear();
        bool done = false;
        player_->scrub(c.time, kSourceFrame, [&](bool finished) { done = finished; });
        ASSERT_TRUE(testing::runEventsUntil([&] { return done; }));
        double landed = player_->currentTime();
        EXPECT_LE(std::abs(landed - c.time), kSourceFrame + 1e-9);
        std::vector<int64_t> expected;
        if (c.standIn) {
            expected.push_back(*c.standIn);
        }
        expected.push_back(expectedFrame(landed));
        ASSERT_TRUE(testing::runEventsUntil([&] { return shown_.size() >= expected.size(); }));
        std::vector<int64_t> frames;
        for (const auto& shown : shown_) {
            ASSERT_TRUE(shown.code);
            EXPECT_NEAR(shown.time, landed, 1e-9);
            frames.push_back(static_cast<int64_t>(*shown.code));
        }
        EXPECT_EQ(frames, expected);
    }
}

TEST_F(PlayerTest, FramesComeAtTheLargestSizeAViewShowsThem) {
    QObject small;
    QObject large;
    player_->setDisplaySize(&small, {80, 80});
    ASSERT_TRUE(seekAndWait(0.5, 0, 0));
    EXPECT_EQ(player_->currentFrame().size(), QSize(80, 60));
    player_->setDisplaySize(&large, {200, 100});
    ASSERT_TRUE(seekAndWait(1.5, 0, 0));
    EXPECT_EQ(player_->currentFrame().size(), QSize(133, 100));
    player_->setDisplaySize(&small, {});
    player_->setDisplaySize(&large, {});
    ASSERT_TRUE(seekAndWait(0.25, 0, 0));
    EXPECT_EQ(player_->currentFrame().size(), QSize(320, 240));
}

TEST_F(PlayerTest, ATolerantSeekNearTheShownFrameComposesNothing) {
    ASSERT_TRUE(seekAndWait(1.0, 0, 0));
    auto before = player_->frameCounts().shown;
    ASSERT_TRUE(seekAndWait(1.02, 1.0 / 30, 1.0 / 30));
    EXPECT_EQ(player_->currentTime(), 1.0);
    EXPECT_EQ(player_->frameCounts().shown, before);
}

TEST_F(PlayerTest, ANewerSeekEndsTheOlderOneUnfinished) {
    std::vector<bool> outcomes;
    player_->seek(2.0, 0, 0, [&](bool finished) { outcomes.push_back(finished); });
    player_->seek(0.5, 0, 0, [&](bool finished) { outcomes.push_back(finished); });
    ASSERT_TRUE(testing::runEventsUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    EXPECT_EQ(player_->currentTime(), 0.5);
    EXPECT_EQ(static_cast<int64_t>(*testing::frameCodeOf(player_->currentFrame())),
              expectedFrame(0.5));
}

TEST_F(PlayerTest, StepsMoveOneFrameOfTheGridAndStayInside) {
    struct Case {
        const char* name;
        double from;
        int count;
        double expected;
    };
    const Case cases[] = {
        {"one forward", 0.5, 1, 0.5 + kOutputFrame},
        {"one back", 0.5, -1, 0.5 - kOutputFrame},
        {"three back near the start", 0.02, -3, 0},
        {"forward at the end", 3.5, 2, 3.5 - kOutputFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seekAndWait(c.from, 0, 0));
        size_t before = shown_.size();
        player_->step(c.count);
        ASSERT_TRUE(testing::runEventsUntil([&] { return shown_.size() > before; }));
        EXPECT_FALSE(player_->isPlaying());
        EXPECT_NEAR(player_->currentTime(), c.expected, 1e-9);
        EXPECT_EQ(static_cast<int64_t>(*testing::frameCodeOf(player_->currentFrame())),
                  expectedFrame(c.expected));
    }
}

TEST_F(PlayerTest, ThePlayheadLoopsBackToTheStartAtTheEnd) {
    // The editor's rule: while playing, a report within 0.02 s of the end seeks to 0.
    player_->addPeriodicTimeObserver(1.0 / 30, [&](double t) {
        if (player_->isPlaying() && t >= player_->duration() - 0.02) {
            player_->seek(0, 0, 0);
        }
    });
    ASSERT_TRUE(seekAndWait(3.3, 0, 0));
    shown_.clear();
    player_->play();
    ASSERT_TRUE(testing::runEventsUntil(
        [&] { return shown_.size() > 2 && shown_.back().time > 0.2 && shown_.back().time < 1; }));
    EXPECT_TRUE(player_->isPlaying());
    size_t loop = 0;
    while (loop < shown_.size() && shown_[loop].time >= 3.3) {
        ++loop;
    }
    ASSERT_LT(loop, shown_.size());
    EXPECT_GT(loop, 0u);
    for (size_t i = loop; i < shown_.size(); ++i) {
        EXPECT_LT(shown_[i].time, 1);
        EXPECT_EQ(static_cast<int64_t>(*shown_[i].code), expectedFrame(shown_[i].time));
    }
}

TEST_F(PlayerTest, BoundaryObserversFireWhenPlaybackCrossesTheirTime) {
    ASSERT_TRUE(seekAndWait(0.8, 0, 0));
    std::vector<double> fired;
    player_->addBoundaryTimeObserver({1.2, 1.6}, [&] { fired.push_back(player_->currentTime()); });
    player_->play();
    ASSERT_TRUE(testing::runEventsUntil([&] { return fired.size() == 2; }));
    player_->pause();
    // The clock runs on while the callback waits its turn on the main thread, so how far
    // past its boundary an observer reads the time says more about the machine's load than
    // about the player. Each fires for its own crossing: after its boundary and before the
    // next one's, 0.4 s later.
    EXPECT_GE(fired[0], 1.2);
    EXPECT_LT(fired[0], 1.6);
    EXPECT_GE(fired[1], 1.6);
    EXPECT_LT(fired[1], 2.0);
}

// The picture on screen already stands for the time play starts from, so play begins with
// the next frame of the grid: composing the same picture again would only have it arrive
// late against a clock that is already running. Once from a still, once after a pause.
TEST_F(PlayerTest, PlayBeginsWithTheFrameAfterTheOneOnScreen) {
    player_->setMuted(true);
    ASSERT_TRUE(seekAndWait(1.0, 0, 0));
    for (const char* from : {"a still", "a pause"}) {
        SCOPED_TRACE(from);
        testing::runEventsFor(0.1);  // frames already on their way land first
        ASSERT_FALSE(shown_.empty());
        double onScreen = shown_.back().time;
        shown_.clear();
        player_->play();
        ASSERT_TRUE(testing::runEventsUntil([&] { return shown_.size() >= 3; }));
        player_->pause();
        EXPECT_GT(shown_.front().time, onScreen + 1e-9);
        for (size_t i = 1; i < shown_.size(); ++i) {
            EXPECT_GT(shown_[i].time, shown_[i - 1].time);
        }
    }
}

// Every seek while playing starts the sound afresh; after a dozen of them the sound server
// still holds a buffer of tens of milliseconds for it, not the few that make sound break up.
TEST_F(PlayerTest, TheSoundKeepsItsBufferOverManyStarts) {
    if (!std::getenv("PULSE_SERVER") && !std::getenv("XDG_RUNTIME_DIR")) {
        GTEST_SKIP() << "no sound server for the tests";
    }
    player_->setMuted(true);
    player_->play();
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(seekAndWait(0.5, 0, 0));
    }
    double largest = 0;
    EXPECT_TRUE(testing::runEventsUntil(
        [&] {
            largest = std::max(largest, ourPlaybackBuffer().value_or(0));
            return largest >= 0.02;
        },
        5))
        << "largest buffer seen: " << largest << " s";
    player_->pause();
}

// Paused on an exact frame, the player composes the frames after it before Play and holds
// them back until the clock runs; a new display size has them composed again at that size.
TEST_F(PlayerTest, PausedOnAFrameTheFramesAfterItAreComposedBeforePlay) {
    player_->setMuted(true);
    QObject view;
    player_->setDisplaySize(&view, {160, 120});
    int64_t composed = player_->frameCounts().composed;
    ASSERT_TRUE(seekAndWait(1.0, 0, 0));
    const double onScreen = player_->currentFrameTime();
    const int64_t shown = player_->frameCounts().shown;
    // The still itself, then three after it; then three again at the new size.
    for (auto [size, ahead] : {std::pair{QSize(160, 120), 4}, std::pair{QSize(80, 60), 3}}) {
        SCOPED_TRACE(::testing::Message() << size.width() << "×" << size.height());
        player_->setDisplaySize(&view, size);
        ASSERT_TRUE(testing::runEventsUntil(
            [&] { return player_->frameCounts().composed >= composed + ahead; }));
        EXPECT_EQ(player_->frameCounts().shown, shown);
        EXPECT_EQ(player_->currentTime(), 1.0);
        composed = player_->frameCounts().composed;
    }
    shown_.clear();
    player_->play();
    ASSERT_TRUE(testing::runEventsUntil([&] { return shown_.size() >= 3; }));
    player_->pause();
    EXPECT_GT(shown_.front().time, onScreen + 1e-9);
    for (const Shown& frame : shown_) {
        EXPECT_EQ(frame.size, QSize(80, 60));
    }
    player_->setDisplaySize(&view, {});
}

TEST_F(PlayerTest, PlaybackStartsAtTheHostInstantItWasGiven) {
    ASSERT_TRUE(seekAndWait(1.0, 0, 0));
    player_->setMuted(true);
    double host = PlaybackClock::hostNow() + 0.3;
    shown_.clear();
    player_->setRate(1, host);
    EXPECT_TRUE(player_->isPlaying());
    std::vector<std::pair<double, double>> samples;  // (host, player time)
    ASSERT_TRUE(testing::runEventsUntil([&] {
        samples.push_back({PlaybackClock::hostNow(), player_->currentTime()});
        return samples.back().second > 1.5;
    }));
    player_->pause();
    for (auto [at, time] : samples) {
        if (at < host) {
            EXPECT_EQ(time, 1.0);
        }
    }
    ASSERT_FALSE(shown_.empty());
    EXPECT_GE(shown_.front().time, 1.0);
    EXPECT_TRUE(player_->isMuted());
}

// With sound on, the sound device may start a while after Play; the picture must not wait
// for it. Over 5 s of playing (two Plays from the start, paused on the first frame, so the
// frames after it are composed ahead) the clock starts within a few frames of Play, and from
// then on the time the frames are shown at keeps moving: it never stands still for longer
// than two frame periods. The player's clock is sampled between events; the frames follow it.
TEST_F(PlayerTest, PlayWithSoundStartsSmoothlyAndNeverStandsStill) {
    constexpr double kComposedAhead = 0.06;  // seconds: waiting for the frames composed ahead
    player_->setMuted(false);
    double longestStill = 0;
    double longestStart = 0;
    double shownSpan = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(::testing::Message() << "Play " << round);
        ASSERT_TRUE(seekAndWait(0, 0, 0));
        shown_.clear();
        const double pressed = PlaybackClock::hostNow();
        player_->play();
        std::optional<double> movedAt;
        double last = player_->currentTime();
        ASSERT_TRUE(testing::runEventsUntil([&] {
            const double host = PlaybackClock::hostNow();
            const double now = player_->currentTime();
            if (now != last) {
                last = now;
                if (!movedAt) {
                    longestStart = std::max(longestStart, host - pressed);
                }
                movedAt = host;
            }
            if (movedAt) {
                longestStill = std::max(longestStill, host - *movedAt);
            }
            return now >= 2.5;
        }));
        player_->pause();
        ASSERT_FALSE(shown_.empty());
        shownSpan += shown_.back().time - shown_.front().time;
    }
    EXPECT_GE(shownSpan, 4.5);
    // Above three times the cores' load the test's own thread, which samples the clock
    // between events, waits longer than a frame for a core, so a start or a stand that looks
    // slow may be the sampling's; the clock reaching 2.5 s in each round is still checked.
    if (testing::machineTooBusy()) {
        GTEST_SKIP() << "the machine is too busy to judge timing (load " << testing::loadAverage()
                     << "); longest start " << longestStart << " s, longest still " << longestStill
                     << " s";
    }
    EXPECT_LE(longestStart, kComposedAhead + 3 * kOutputFrame);
    EXPECT_LE(longestStill, 2 * kOutputFrame);
}

}  // namespace
}  // namespace vm::media
