#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine_harness.h"
#include "picture_hue.h"
#include "platform/media/video_decoder.h"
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

}  // namespace
}  // namespace vm
