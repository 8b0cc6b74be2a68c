#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/monotonic_clock.h"
#include "engine_harness.h"
#include "media/audio_reader.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "support/click_player.h"
#include "support/machine_load.h"
#include "support/pulse_sources.h"
#include "support/x11_test_support.h"
#include "sync_probes.h"

namespace vm {
namespace {

using testing::drawFlash;
using testing::flashTimes;
using testing::levelBetween;
using testing::trackSound;

// When each click starts in the movie's first sound track, in seconds.
std::vector<double> clickTimes(const std::filesystem::path& movie, double duration) {
    std::vector<double> times;
    auto reader = media::AudioReader::open(movie, {48000, 1});
    EXPECT_TRUE(reader) << reader.error().message;
    if (!reader)
        return times;
    std::vector<float> samples(size_t(duration * 48000));
    EXPECT_TRUE(reader->read(0, int64_t(samples.size()), samples.data()));
    int64_t quietSince = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 0.2f)
            continue;
        if (int64_t(i) - quietSince > 4800)
            times.push_back(double(i) / 48000);
        quietSince = int64_t(i);
    }
    return times;
}

// Clicks played into the sound server at the moments full-screen flashes are drawn land
// in the movie where the flashes do, from the first one on.
TEST(CaptureSync, SystemAudioKeepsTimeWithThePicture) {
    VM_REQUIRE_DISPLAY();
    if (!std::getenv("XDG_RUNTIME_DIR") && !std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server to record";
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    const auto& screen = desktop.connection().screen();
    xcb_window_t flash = desktop.makeWindow(0, 0, screen.width_in_pixels, screen.height_in_pixels,
                                            testing::pixelOf(0, 0, 0));
    testing::ClickPlayer clicks;
    ASSERT_TRUE(testing::eventually([&] { return clicks.running(); }));

    testing::EngineHarness harness([] { return nullptr; });
    auto space = X11Desktop::open().value()->space();
    harness.engine().refreshDisplays();
    harness.engine().start(CaptureTarget::makeArea(*harness.engine().selectedDisplayID(),
                                                   space.toGlobal(Rect{0, 0, 640, 360})),
                           true, false, false, false);
    ASSERT_EQ(harness.engine().state().kind, CaptureEngine::StateKind::recording)
        << harness.engine().lastError().value_or("");
    auto folder = harness.folder();
    auto movie = folder / RecordingSession::kCaptureMovie;
    // The first picture is taken on the grab thread once start has returned, a while later on
    // a busy machine; a flash drawn before it would be missed or open the movie. The movie is
    // on disk once its first picture is in it.
    ASSERT_TRUE(testing::eventually([&] {
        auto info = media::probeMovie(movie);
        return info && info->firstTrack(media::TrackKind::video);
    }));
    const int kFlashes = 16;
    const int64_t spacing = 450'000'000;
    int64_t first = monotonicNanoseconds() + 250'000'000;
    for (int i = 0; i < kFlashes; ++i)
        clicks.clickAt(first + i * spacing);
    // How late each flash was drawn against its click: this thread or the X server may be
    // held up on a busy machine, so the server says when it drew it.
    std::vector<double> lateBy;
    for (int i = 0; i < kFlashes; ++i) {
        int64_t at = first + i * spacing;
        timespec wake{time_t(at / 1'000'000'000), long(at % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        lateBy.push_back(nanosecondsToSeconds(drawFlash(desktop, flash) - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        desktop.fill(flash, testing::pixelOf(0, 0, 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(harness.engine().stop()) << harness.engine().lastError().value_or("");
    desktop.destroy(flash);

    auto flashes = flashTimes(movie);
    auto heard = clickTimes(movie, flashes.empty() ? 0 : flashes.back() + 1);
    auto list = [](const std::vector<double>& times) {
        std::string text;
        for (double t : times)
            text += " " + std::to_string(t);
        return text;
    };
    if (testing::machineTooBusy()) {
        GTEST_SKIP() << "the machine is too busy to judge timing (load " << testing::loadAverage()
                     << "); flashes at" << list(flashes) << ", clicks at" << list(heard);
    }
    ASSERT_EQ(flashes.size(), size_t(kFlashes)) << list(flashes);
    int checked = 0;
    for (int i = 0; i < kFlashes; ++i) {
        // A pair the test itself did not put out on time says nothing about the recording:
        // its click's stream ran dry, or the flash was drawn late (the machine held this
        // thread or the X server up), which also leaves when it reached the screen unsure.
        if (!clicks.heardOnTime(first + i * spacing) || lateBy[i] > 0.005)
            continue;
        ++checked;
        double expected = flashes[i] - lateBy[i];
        auto nearest = std::min_element(heard.begin(), heard.end(), [&](double a, double b) {
            return std::abs(a - expected) < std::abs(b - expected);
        });
        ASSERT_NE(nearest, heard.end()) << "no click heard";
        EXPECT_LE(std::abs(*nearest - expected), 0.020)
            << "flash " << i << " at " << flashes[i] << " s (drawn " << lateBy[i]
            << " s late), the nearest click at " << *nearest << " s; clicks at" << list(heard);
    }
    // Every pair that could be judged was; too few to say anything is said, not passed.
    if (checked < 5)
        GTEST_SKIP() << "the machine held the test up too often: " << checked << " of " << kFlashes
                     << " flashes and clicks went out on time";
}

// A microphone whose sound comes seconds after it was heard (the sine source's configured
// latency is 2 s, as a busy server's or a wireless headset's can be) still reaches the
// picture's end with real sound, not silence; the system audio beside it keeps its tone
// where it was played, ended at a known moment just before the stop.
TEST(CaptureSync, AHighLatencyMicrophoneReachesThePicturesEnd) {
    VM_REQUIRE_DISPLAY();
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server to record";
    testing::LoadedModule slowSource(
        "module-sine-source source_name=vellomark_slow_mic rate=48000 frequency=660");
    ASSERT_TRUE(slowSource.loaded());
    testing::DefaultInput input("vellomark_slow_mic");
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    xcb_window_t window = desktop.makeWindow(0, 0, 640, 360, testing::pixelOf(0, 0, 255));
    testing::ClickPlayer player;
    ASSERT_TRUE(testing::eventually([&] { return player.running(); }));

    testing::EngineHarness harness([] { return nullptr; });
    auto space = X11Desktop::open().value()->space();
    harness.engine().refreshDisplays();
    harness.engine().start(CaptureTarget::makeArea(*harness.engine().selectedDisplayID(),
                                                   space.toGlobal(Rect{0, 0, 640, 360})),
                           true, true, false, false);
    ASSERT_EQ(harness.engine().state().kind, CaptureEngine::StateKind::recording)
        << harness.engine().lastError().value_or("");
    auto folder = harness.folder();
    auto movie = folder / RecordingSession::kCaptureMovie;
    ASSERT_TRUE(testing::eventually(
        [&] {
            auto info = media::probeMovie(movie);
            return info && info->firstTrack(media::TrackKind::video);
        },
        std::chrono::seconds(30)));
    // The picture changes up to the stop, so the movie's picture runs to it.
    std::atomic<bool> drawing{true};
    std::thread painter([&] {
        testing::TestDesktop own;
        for (int step = 0; drawing; ++step) {
            own.fill(window, step % 2 ? testing::pixelOf(0, 0, 200) : testing::pixelOf(0, 0, 255));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    const int64_t toneStart = monotonicNanoseconds() + 300'000'000;
    const int64_t toneFrames = 48000;
    const int64_t toneEnd = toneStart + 1'000'000'000;
    player.clickAt(toneStart, toneFrames);
    const int64_t stopAt = toneEnd + 400'000'000;
    timespec wake{time_t(stopAt / 1'000'000'000), long(stopAt % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    const int64_t stopAsked = monotonicNanoseconds();
    auto session = harness.engine().stop();
    drawing = false;
    painter.join();
    desktop.destroy(window);
    ASSERT_TRUE(session) << harness.engine().lastError().value_or("");

    auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
    ASSERT_TRUE(events) << events.error().message;
    const double duration = events->meta.duration;
    auto info = media::probeMovie(movie);
    ASSERT_TRUE(info) << info.error().message;
    const media::TrackInfo* video = info->firstTrack(media::TrackKind::video);
    ASSERT_TRUE(video && video->duration);
    std::vector<int> sound;
    for (const auto& track : info->tracks) {
        if (track.kind == media::TrackKind::audio)
            sound.push_back(track.index);
    }
    ASSERT_EQ(sound.size(), 2u) << "system audio and microphone";

    std::optional<int64_t> systemEnd, microphoneEnd;
    auto system = trackSound(movie, sound[0], duration + 1, &systemEnd);
    auto microphone = trackSound(movie, sound[1], duration + 1, &microphoneEnd);
    ASSERT_TRUE(microphoneEnd && systemEnd);
    const double pictureEnd = *video->duration;
    EXPECT_NEAR(double(*microphoneEnd) / 48000, pictureEnd, 0.050)
        << "the microphone reaches the picture's end (" << pictureEnd << " s, stop at " << duration
        << " s)";
    EXPECT_NEAR(double(*systemEnd) / 48000, pictureEnd, 0.050);
    EXPECT_GT(levelBetween(microphone, pictureEnd - 0.15, pictureEnd - 0.05), 0.1)
        << "the microphone's last moments are its own sound, not silence put in its place";
    EXPECT_TRUE(harness.linesStarting("capture — microphone").empty())
        << harness.linesStarting("capture — microphone").front();

    // The tone: where it ends against where it starts, and against the stop.
    double heardFrom = -1, heardTo = -1;
    for (size_t i = 0; i < system.size(); ++i) {
        if (std::abs(system[i]) < 0.2f)
            continue;
        if (heardFrom < 0)
            heardFrom = double(i) / 48000;
        heardTo = double(i + 1) / 48000;
    }
    ASSERT_GE(heardFrom, 0) << "the tone is in the system audio";
    if (testing::machineTooBusy() || !player.heardOnTime(toneStart) ||
        !player.heardOnTime(toneEnd)) {
        GTEST_SKIP() << "the machine held the tone or the test up (load " << testing::loadAverage()
                     << "); tone from " << heardFrom << " to " << heardTo << " s";
    }
    EXPECT_NEAR(heardTo - heardFrom, 1.0, 0.020) << "tone from " << heardFrom << " s";
    // The stop came a little after the test asked for it, never before.
    const double fromEndToStop = nanosecondsToSeconds(stopAsked - toneEnd);
    EXPECT_GE(duration - heardTo, fromEndToStop - 0.020);
    EXPECT_LE(duration - heardTo, fromEndToStop + 0.100);
}

}  // namespace
}  // namespace vm
