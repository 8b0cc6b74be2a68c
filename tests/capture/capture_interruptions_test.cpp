#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "capture/synthetic_camera_source.h"
#include "engine_harness.h"
#include "fixtures/private_sound_server.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "platform/session/sleep_watcher.h"
#include "platform/x11/x11_desktop.h"
#include "support/environment_override.h"
#include "support/private_bus.h"
#include "support/private_x_server.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using Kind = CaptureEngine::StateKind;
using testing::eventually;

// Recordings that end without the user asking: the engine stops them through its own
// stop, saves them whole and ends idle. The system bus is a private one on which the
// test speaks for logind.
class CaptureInterruptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        ASSERT_TRUE(desktop_.ok());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        systemBus_.emplace(bus_.address());
        harness_.emplace([] {
            return std::make_unique<SyntheticCameraSource>(PixelSize{320, 240}, 30);
        });
    }
    void TearDown() override {
        harness_.reset();
        systemBus_.reset();
        if (window_)
            desktop_.destroy(window_);
    }
    CaptureEngine& engine() { return harness_->engine(); }
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Keeps a window on the recorded display changing colour for about `seconds`, so the
    // screen movie runs up to the interruption (a still screen gives one frame only).
    void keepTheScreenChanging(double seconds) {
        if (!window_)
            window_ = desktop_.makeWindow(100, 100, 400, 300, testing::pixelOf(255, 0, 0));
        for (int step = 0; step * 0.05 < seconds; ++step) {
            desktop_.fill(window_,
                          step % 2 ? testing::pixelOf(200, 0, 0) : testing::pixelOf(0, 0, 255));
            pause(50);
        }
    }

    // Waits until the running recording's movie holds its first picture: the recording's
    // time counts from that picture, which a busy machine takes a while after the start.
    bool firstPictureOnDisk(const fs::path& folder) {
        return eventually(
            [&] {
                auto info = media::probeMovie(folder / RecordingSession::kCaptureMovie);
                return info && info->firstTrack(media::TrackKind::video);
            },
            std::chrono::seconds(30));
    }

    // Whether exactly `count` clients other than the test are on the bus, waiting for
    // the daemon to notice connections that were just closed.
    bool clientsSettleAt(int count) {
        return eventually([&] { return bus_.clientCount() == count; });
    }

    // The folder holds a readable screen movie that runs at least `recorded` seconds, the
    // webcam movie and an event log that reaches the movie's end.
    static void expectSavedWhole(const fs::path& folder, double recorded) {
        auto info = media::probeMovie(folder / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(info) << info.error().message;
        ASSERT_TRUE(info->duration);
        EXPECT_GE(*info->duration, recorded);
        auto decoder = media::VideoDecoder::open(folder / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(decoder) << decoder.error().message;
        auto frame = decoder->frameAt(0);
        ASSERT_TRUE(frame && frame.value()) << "the movie holds a picture";
        auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;
        // The log runs to the stop, the movie to its last frame, which came before.
        EXPECT_GE(events->meta.duration, *info->duration - 0.05);
        EXPECT_TRUE(events->meta.cameraDelay);
        auto camera = media::probeMovie(folder / RecordingSession::kCameraMovie);
        EXPECT_TRUE(camera) << camera.error().message;
    }

    testing::TestDesktop desktop_;
    xcb_window_t window_ = 0;
    testing::PrivateBus bus_;
    std::optional<testing::SystemBusAddress> systemBus_;
    std::optional<testing::EngineHarness> harness_;
};

TEST_F(CaptureInterruptionsTest, SleepStopsTheRecordingAndSavesItWhole) {
    struct Case {
        const char* name;
        int announcements;  // a second one finds the recording already stopping
        bool userStopsToo;  // the user's stop races the engine's own
    };
    const Case cases[] = {
        {"one announcement", 1, false},
        {"two announcements in a row", 2, false},
        {"the user stops at the same moment", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(harness_->recordDisplay(true)) << engine().lastError().value_or("");
        fs::path folder = harness_->folder();
        EXPECT_TRUE(clientsSettleAt(1)) << "the engine listens for sleep while it records";
        ASSERT_TRUE(firstPictureOnDisk(folder));
        keepTheScreenChanging(0.6);
        for (int i = 0; i < c.announcements; ++i)
            ASSERT_TRUE(bus_.announceSleep(true));
        std::optional<RecordingSession> userStop;
        if (c.userStopsToo)
            userStop = engine().stop();
        ASSERT_TRUE(eventually([&] { return engine().state().kind == Kind::idle; }))
            << "the engine stops by itself";
        EXPECT_FALSE(engine().lastError()) << *engine().lastError();
        EXPECT_FALSE(engine().currentSessionName());
        EXPECT_FALSE(engine().currentTarget());
        expectSavedWhole(folder, 0.4);
        if (userStop) {
            EXPECT_EQ(userStop->folderURL, folder);
        }
        EXPECT_TRUE(clientsSettleAt(0)) << "nobody listens once the recording ended";
        fs::remove_all(folder);
    }
}

// Announcements that keep coming while the recording starts reach it as soon as it
// listens: it ends at once, and what it leaves is whole or nothing.
TEST_F(CaptureInterruptionsTest, SleepAsTheRecordingStartsEndsItCleanly) {
    std::atomic<bool> announcing{true};
    std::thread announcer([&] {
        while (announcing)
            (void)bus_.announceSleep(true);
    });
    // The recording may be stopping already when the start returns.
    (void)harness_->recordDisplay(true);
    bool stopped = eventually([&] { return engine().state().kind == Kind::idle; });
    announcing = false;
    announcer.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(engine().lastError())
        << "neither the start nor the save failed: " << *engine().lastError();
    // A recording that got no frame before the stop is discarded with its folder.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(harness_->root(), ignored)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_TRUE(fs::exists(entry.path() / RecordingSession::kEventsFile));
        EXPECT_TRUE(media::probeMovie(entry.path() / RecordingSession::kCaptureMovie));
    }
    EXPECT_TRUE(clientsSettleAt(0)) << "no watcher outlives the recording";
}

TEST_F(CaptureInterruptionsTest, SleepWhileIdleChangesNothing) {
    // The test's own listener proves the announcements went out and were delivered.
    std::atomic<int> heard{0};
    auto listener = SleepWatcher::start([&] { ++heard; });
    ASSERT_TRUE(listener) << listener.error().message;
    auto announceWhileIdle = [&](int expectedHeard) {
        int changes = harness_->changes();
        auto error = engine().lastError();
        EXPECT_TRUE(clientsSettleAt(1)) << "only the test's listener is on the bus";
        ASSERT_TRUE(bus_.announceSleep(true));
        ASSERT_TRUE(eventually([&] { return heard.load() == expectedHeard; }));
        EXPECT_EQ(engine().state().kind, Kind::idle);
        EXPECT_EQ(engine().lastError(), error);
        EXPECT_EQ(harness_->changes(), changes) << "no state was published";
    };
    {
        SCOPED_TRACE("before any recording");
        announceWhileIdle(1);
        EXPECT_FALSE(fs::exists(harness_->root()) && !fs::is_empty(harness_->root()));
    }
    {
        SCOPED_TRACE("after a recording the user stopped");
        ASSERT_TRUE(harness_->recordDisplay(true)) << engine().lastError().value_or("");
        // From the first picture on: a busy machine may start the grabber late, and a
        // screen that changed before it ran is not in the movie.
        ASSERT_TRUE(firstPictureOnDisk(harness_->folder()));
        keepTheScreenChanging(0.3);
        auto session = engine().stop();
        ASSERT_TRUE(session) << engine().lastError().value_or("");
        announceWhileIdle(2);
        expectSavedWhole(session->folderURL, 0.1);
    }
}

// The X server going away ends the picture for good: the recording is saved as far as it
// got and the user is told why it ended.
TEST_F(CaptureInterruptionsTest, LosingTheXServerStopsTheRecordingAndSavesIt) {
    testing::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    testing::DisplayOverride display(server.display());
    ASSERT_TRUE(harness_->recordDisplay(false)) << engine().lastError().value_or("");
    fs::path folder = harness_->folder();
    ASSERT_TRUE(firstPictureOnDisk(folder));
    pause(500);

    server.kill();
    ASSERT_TRUE(eventually([&] { return engine().state().kind == Kind::idle; }))
        << "the engine stops by itself";
    ASSERT_TRUE(engine().lastError());
    EXPECT_EQ(engine().lastError()->rfind("Recording was stopped by the system: The connection "
                                          "to the X server was lost",
                                          0),
              0u)
        << *engine().lastError();
    EXPECT_FALSE(engine().currentSessionName());
    auto info = media::probeMovie(folder / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(info) << info.error().message;
    auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
    ASSERT_TRUE(events) << events.error().message;
    EXPECT_GE(events->meta.duration, 0.4);
}

// The sound server going away ends the sound for good: like the picture's end, it stops the
// recording by itself, saved as far as it got and listed, and the user is told why.
TEST_F(CaptureInterruptionsTest, LosingTheSoundServerStopsTheRecordingAndSavesIt) {
    testing::PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    testing::EnvironmentOverride pulse("PULSE_SERVER", server.address());
    engine().refreshDisplays();
    ASSERT_TRUE(engine().selectedDisplayID());
    engine().start(CaptureTarget::makeDisplay(*engine().selectedDisplayID()), true, true, false,
                   false);
    ASSERT_EQ(engine().state().kind, Kind::recording) << engine().lastError().value_or("");
    fs::path folder = harness_->folder();
    ASSERT_TRUE(firstPictureOnDisk(folder));
    keepTheScreenChanging(0.5);

    server.kill();
    ASSERT_TRUE(
        eventually([&] { return engine().state().kind == Kind::idle; }, std::chrono::seconds(30)))
        << "the engine stops by itself";
    ASSERT_TRUE(engine().lastError());
    EXPECT_EQ(engine().lastError()->rfind("Recording was stopped by the system: ", 0), 0u)
        << *engine().lastError();
    EXPECT_GT(engine().lastError()->size(),
              std::string("Recording was stopped by the system: ").size())
        << "with the reason";
    EXPECT_FALSE(engine().currentSessionName());
    auto listed = RecordingSession::loadAll(harness_->root());
    ASSERT_EQ(listed.size(), 1u) << "the recording lists";
    EXPECT_EQ(listed.front().folderURL, folder);
    auto info = media::probeMovie(folder / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->tracksOf(media::TrackKind::audio).size(), 2u);
    auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
    ASSERT_TRUE(events) << events.error().message;
    EXPECT_GE(events->meta.duration, 0.5);
}

// A recorded window that closes ends the recording like a display that goes away: saved as
// far as it got, with the reason. Closing is destroying it or withdrawing it (unmapped and
// not iconified); an iconified window comes back, so its recording goes on.
TEST_F(CaptureInterruptionsTest, ARecordedWindowThatClosesStopsTheRecordingAndSavesIt) {
    enum class Close { destroy, withdraw, iconify };
    struct Case {
        const char* name;
        Close close;
        bool stops;
    };
    const Case cases[] = {
        {"destroyed", Close::destroy, true},
        {"withdrawn", Close::withdraw, true},
        {"iconified", Close::iconify, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xcb_window_t w = desktop_.makeWindow(200, 150, 320, 240, testing::pixelOf(255, 0, 0));
        auto frame = X11Desktop::open().value()->frameOfWindow(w);
        ASSERT_TRUE(frame);
        engine().start(CaptureTarget::makeWindow({w, 0, "VmTest", "", *frame}), false, false, false,
                       false);
        ASSERT_EQ(engine().state().kind, Kind::recording) << engine().lastError().value_or("");
        fs::path folder = harness_->folder();
        for (int step = 0; step < 10; ++step) {
            desktop_.fill(w, step % 2 ? testing::pixelOf(200, 0, 0) : testing::pixelOf(0, 0, 255));
            pause(50);
        }
        if (c.close == Close::iconify) {
            uint32_t iconic[] = {3, 0};
            xcb_atom_t state = desktop_.connection().atom("WM_STATE");
            xcb_change_property(desktop_.c(), XCB_PROP_MODE_REPLACE, w, state, state, 32, 2,
                                iconic);
        }
        if (c.close == Close::destroy) {
            desktop_.destroy(w);
        } else {
            xcb_unmap_window(desktop_.c(), w);
            desktop_.sync();
        }
        if (!c.stops) {
            pause(500);
            EXPECT_EQ(engine().state().kind, Kind::recording);
            EXPECT_TRUE(engine().stop());
            desktop_.destroy(w);
            continue;
        }
        ASSERT_TRUE(eventually([&] { return engine().state().kind == Kind::idle; }))
            << "the engine stops by itself";
        EXPECT_EQ(engine().lastError(),
                  "Recording was stopped by the system: The recorded window was closed.");
        EXPECT_TRUE(EventsFile::load(folder / RecordingSession::kEventsFile));
        EXPECT_TRUE(media::probeMovie(folder / RecordingSession::kCaptureMovie));
        if (c.close == Close::withdraw)
            desktop_.destroy(w);
    }
}

}  // namespace
}  // namespace vm
