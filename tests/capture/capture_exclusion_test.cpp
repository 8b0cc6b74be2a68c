#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "engine_harness.h"
#include "media/video_decoder.h"
#include "picture_hue.h"
#include "platform/x11/x11_desktop.h"
#include "support/private_bus.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

using testing::Hue;
using testing::hueAt;
using testing::pixelOf;

constexpr const char* kExclusionLine = "capture exclusion — ";

// What display recordings keep out of the picture, and the activity-log line that says
// so. The session bus is a private one, on which the test plays the notification server
// or leaves it out.
class CaptureExclusionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        ASSERT_TRUE(desktop_.ok());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        sessionBus_.emplace(bus_.address());
    }
    void TearDown() override {
        for (auto w : windows_)
            desktop_.destroy(w);
    }
    xcb_window_t window(int x, int y, int w, int h, uint32_t rgb) {
        windows_.push_back(desktop_.makeWindow(x, y, w, h, rgb));
        return windows_.back();
    }
    // Keeps a window changing colour for about `seconds`, so frames keep coming.
    void keepChanging(xcb_window_t w, double seconds) {
        for (int step = 0; step * 0.05 < seconds; ++step) {
            desktop_.fill(w, step % 2 ? pixelOf(0, 200, 0) : pixelOf(0, 255, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static CaptureEngine::Options choosing(bool hideNotifications) {
        CaptureEngine::Options options;
        options.hideNotifications = [hideNotifications] { return hideNotifications; };
        return options;
    }

    testing::TestDesktop desktop_;
    testing::PrivateBus bus_;
    std::optional<testing::SessionBusAddress> sessionBus_;
    std::vector<xcb_window_t> windows_;
};

TEST_F(CaptureExclusionTest, NotificationPopUpsFollowTheUsersChoice) {
    struct Case {
        const char* name;
        bool hide;
        bool serverRuns;
        std::string line;
        Hue underThePopUp;
    };
    const Case cases[] = {
        {"shown when the user allows them", false, true,
         "capture exclusion — Vellomark excluded · notifications allowed", Hue::blue},
        {"kept out with a notification server", true, true,
         "capture exclusion — Vellomark excluded · notifications excluded", Hue::red},
        {"kept out all the same without one", true, false,
         "capture exclusion — Vellomark excluded · notifications not listed", Hue::red},
    };
    window(300, 300, 400, 300, pixelOf(255, 0, 0));
    windows_.push_back(desktop_.makeNotification(400, 350, 100, 100, pixelOf(0, 0, 255)));
    xcb_window_t changing = window(900, 700, 40, 40, pixelOf(0, 255, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testing::BusName> server;
        if (c.serverRuns) {
            server.emplace(bus_.own("org.freedesktop.Notifications"));
            ASSERT_TRUE(server->owned());
        }
        testing::EngineHarness harness([] { return nullptr; }, choosing(c.hide));
        ASSERT_TRUE(harness.recordDisplay(false)) << harness.engine().lastError().value_or("");
        auto folder = harness.folder();
        keepChanging(changing, 1.0);
        ASSERT_TRUE(harness.engine().stop()) << harness.engine().lastError().value_or("");

        EXPECT_EQ(harness.linesStarting(kExclusionLine), std::vector<std::string>{c.line});
        auto decoder = media::VideoDecoder::open(folder / RecordingSession::kCaptureMovie);
        ASSERT_TRUE(decoder) << decoder.error().message;
        auto frame = decoder->frameAt(0.5);
        ASSERT_TRUE(frame && frame.value());
        EXPECT_EQ(hueAt(*frame.value(), 450, 400), c.underThePopUp);
        EXPECT_EQ(hueAt(*frame.value(), 320, 320), Hue::red);
    }
}

TEST_F(CaptureExclusionTest, AWindowRecordingWritesNoExclusionLine) {
    xcb_window_t target = window(200, 150, 320, 240, pixelOf(255, 0, 0));
    auto desktop = X11Desktop::open();
    ASSERT_TRUE(desktop);
    auto frame = (*desktop)->frameOfWindow(target);
    ASSERT_TRUE(frame);
    testing::EngineHarness harness([] { return nullptr; }, choosing(true));
    harness.engine().start(CaptureTarget::makeWindow({target, 0, "VmTest", "", *frame}), false,
                           false, false, false);
    ASSERT_EQ(harness.engine().state().kind, CaptureEngine::StateKind::recording)
        << harness.engine().lastError().value_or("");
    keepChanging(target, 0.3);
    ASSERT_TRUE(harness.engine().stop());
    EXPECT_TRUE(harness.linesStarting(kExclusionLine).empty());
}

// How many 2 × 2 blocks of a decoded picture are blue.
int bluePixels(const media::VideoFrame& frame) {
    int count = 0;
    for (int y = 0; y + 1 < frame.view().height; y += 2) {
        for (int x = 0; x + 1 < frame.view().width; x += 2)
            count += hueAt(frame, x, y) == Hue::blue;
    }
    return count;
}

TEST_F(CaptureExclusionTest, OurWindowsStayOutWhileTheyAppearMoveResizeAndGo) {
    xcb_window_t changing = window(0, 0, 1000, 800, pixelOf(0, 255, 0));
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        testing::TestDesktop desktop;
        for (int step = 0; painting; ++step) {
            desktop.fill(changing, step % 2 ? pixelOf(0, 200, 0) : pixelOf(0, 255, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    testing::EngineHarness harness([] { return nullptr; }, choosing(true));
    auto desktop = X11Desktop::open();
    ASSERT_TRUE(desktop);
    harness.engine().refreshDisplays();
    Rect area = (*desktop)->space().toGlobal(Rect{100, 100, 640, 480});
    harness.engine().start(CaptureTarget::makeArea(*harness.engine().selectedDisplayID(), area),
                           false, false, false, false);
    ASSERT_EQ(harness.engine().state().kind, CaptureEngine::StateKind::recording)
        << harness.engine().lastError().value_or("");
    auto folder = harness.folder();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Made after the start, ours by _NET_WM_PID as every Qt window is; dragged across the
    // recorded area as fast as a hand drags, changing size on the way.
    xcb_window_t own =
        desktop_.makeWindow(0, 150, 200, 150, pixelOf(0, 0, 255), "", uint32_t(getpid()));
    for (int x = 0; x < 900; x += 6) {
        desktop_.move(own, x, 150 + x / 4);
        if (x % 120 == 0) {
            uint32_t size[] = {uint32_t(150 + x / 6), uint32_t(120 + x / 10)};
            xcb_configure_window(desktop_.c(), own,
                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    desktop_.destroy(own);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(harness.engine().stop()) << harness.engine().lastError().value_or("");
    painting = false;
    painter.join();

    auto decoder = media::VideoDecoder::open(folder / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(decoder) << decoder.error().message;
    int frames = 0;
    for (;;) {
        auto frame = decoder->next();
        ASSERT_TRUE(frame) << frame.error().message;
        if (!*frame)
            break;
        ++frames;
        ASSERT_EQ(bluePixels(**frame), 0) << "frame " << frames << " at " << (*frame)->pts();
    }
    EXPECT_GT(frames, 60) << "the drag was recorded frame by frame";
}

}  // namespace
}  // namespace vm
