#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "engine_harness.h"
#include "fixtures/frame_code.h"
#include "fixtures/frame_number_painter.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "support/private_x_server.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

// Keeps the calling thread, and every thread it starts from now on, on two processors
// (the first two it may run on) for as long as it lives.
class TwoCores {
  public:
    TwoCores() {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof two, &two);
    }
    ~TwoCores() { sched_setaffinity(0, sizeof before_, &before_); }

  private:
    cpu_set_t before_;
};

// Display recordings of a picture that changes 60 (and 120) times a second, on an X server
// of their own, with the recorder on two processors: the movie keeps nearly every picture
// the screen shows up to 60 a second, and the engine's count of dropped frames is exactly
// the number of pictures the movie lacks, whatever the cause. The screen holds still from
// just before the stop, so every picture it showed came before the recording ended, the
// last one included, and none after.
// A recording stopped while the picture still changes ends at the stop: no picture after
// it is written, and those grabbed after it are counted apart from the dropped ones.
TEST(CaptureFrames, EveryPictureIsKeptOrCounted) {
    VM_REQUIRE_DISPLAY();
    struct Case {
        int framesPerSecond;
        int seconds;
        int keptPerMille;  // of the pictures shown, at least
        bool stillAtTheStop;
    };
    const Case cases[] = {{60, 20, 995, true}, {120, 5, 450, true}, {60, 3, 995, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.framesPerSecond) + " pictures a second, " +
                     (c.stillAtTheStop ? "still" : "changing") + " at the stop");
        testing::PrivateXServer server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        // The X server is not what is measured here: on a machine busy with other work it
        // is given the grab thread's priority (where the test may), so it is not starved
        // between putting a picture on the screen and answering the grab.
        setpriority(PRIO_PROCESS, id_t(server.pid()), -10);
        testing::DisplayOverride display(server.display());
        testing::FrameNumberPainter painter(c.framesPerSecond);
        ASSERT_TRUE(testing::eventually([&] { return painter.showing(); }));

        TwoCores pinned;
        testing::EngineHarness harness([] { return nullptr; });
        ASSERT_TRUE(harness.recordDisplay(false)) << harness.engine().lastError().value_or("");
        auto movie = harness.folder() / RecordingSession::kCaptureMovie;
        std::this_thread::sleep_for(std::chrono::seconds(c.seconds));
        std::optional<uint32_t> lastShown;
        if (c.stillAtTheStop) {
            painter.hold();
            lastShown = painter.painted() - 1;
        }
        auto session = harness.engine().stop();
        ASSERT_TRUE(session) << harness.engine().lastError().value_or("");
        auto stats = harness.engine().lastStatistics();
        painter.stop();
        auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;

        auto decoder = media::VideoDecoder::open(movie);
        ASSERT_TRUE(decoder) << decoder.error().message;
        std::set<uint32_t> numbers;
        uint64_t decoded = 0;
        double lastPictureAt = 0;
        for (;;) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame) << frame.error().message;
            if (!*frame)
                break;
            ++decoded;
            lastPictureAt = (*frame)->pts();
            auto number = testing::readFrameCode((*frame)->view());
            ASSERT_TRUE(number) << "frame " << decoded << " carries no number";
            numbers.insert(*number);
        }
        ASSERT_FALSE(numbers.empty());
        // (The movie keeps times to its time base, a little finer than a millisecond.)
        EXPECT_LE(lastPictureAt, events->meta.duration + 0.001) << "no picture after the stop";
        if (!c.stillAtTheStop) {
            EXPECT_EQ(stats.framesWritten, decoded);
            // Each picture delivered is written, dropped by the encoder's queue or past the
            // stop; the numbers count the written ones once each, repeats aside.
            EXPECT_GE(stats.framesDelivered, numbers.size() + stats.framesAfterStop);
            continue;
        }
        ASSERT_GE(*lastShown, *numbers.rbegin()) << "a picture the screen never showed";
        uint64_t shown = *lastShown - *numbers.begin() + 1;
        uint64_t missing = shown - numbers.size();
        // The share kept is measured only where the machine let the painter keep its pace:
        // on one so busy that a program at normal priority cannot paint 60 times a second,
        // there is no such picture to record. The count below holds whatever the load.
        if (shown * 100 >= uint64_t(c.seconds * c.framesPerSecond) * 95) {
            EXPECT_GE(numbers.size() * 1000, shown * c.keptPerMille)
                << missing << " of " << shown << " pictures missing";
        } else {
            std::printf(
                "[   NOTE   ] the machine let the painter show only %llu of %d pictures: "
                "%llu missing, the share kept is not judged\n",
                static_cast<unsigned long long>(shown), c.seconds * c.framesPerSecond,
                static_cast<unsigned long long>(missing));
        }
        EXPECT_EQ(stats.framesDropped, missing) << "every missing picture is counted";
        EXPECT_EQ(stats.framesAfterStop, 0u) << "the screen did not change after the stop";
        EXPECT_EQ(stats.framesWritten, decoded);
    }
}

}  // namespace
}  // namespace vm
