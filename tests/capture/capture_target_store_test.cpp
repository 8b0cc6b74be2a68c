#include <gtest/gtest.h>

#include <QSettings>

#include "capture/capture_target_store.h"
#include "capture/window_lister.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"

namespace vm {
namespace {

DesktopWindow desktopWindow(uint32_t id, int32_t pid, Rect frame, double alpha = 1,
                            std::string appName = "Files") {
    DesktopWindow w;
    w.id = id;
    w.pid = pid;
    w.appName = std::move(appName);
    w.frame = frame;
    w.alpha = alpha;
    return w;
}

TEST(WindowListerTest, KeepsOtherProcessesWindowsThatAreLargeAndOpaqueEnough) {
    struct Case {
        const char* name;
        DesktopWindow window;
        bool listed;
    };
    const int32_t own = 4242;
    const Case cases[] = {
        {"exactly 60 × 60", desktopWindow(1, 7, {0, 0, 60, 60}), true},
        {"59 wide", desktopWindow(2, 7, {0, 0, 59, 400}), false},
        {"59 high", desktopWindow(3, 7, {0, 0, 400, 59}), false},
        {"alpha exactly 0.05", desktopWindow(4, 7, {0, 0, 400, 400}, 0.05), false},
        {"alpha just above", desktopWindow(5, 7, {0, 0, 400, 400}, 0.06), true},
        {"our own process", desktopWindow(6, own, {0, 0, 400, 400}), false},
        {"no process named", desktopWindow(7, 0, {0, 0, 400, 400}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto listed = WindowLister::capturable({c.window}, 60, own);
        EXPECT_EQ(listed.size(), c.listed ? 1u : 0u);
    }
    auto named = WindowLister::capturable(
        {desktopWindow(1, 7, {0, 0, 100, 100}, 1, ""), desktopWindow(2, 8, {5, 5, 90, 90})}, 60,
        own);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].appName, "App");  // the order, front to back, is kept
    EXPECT_EQ(named[1].appName, "Files");
}

class CaptureTargetStoreTest : public ::testing::Test {
  protected:
    testing::TempDir temp_;
    Preferences prefs_{std::make_unique<QSettings>(
        QString::fromStdString((temp_.path() / "settings.ini").string()), QSettings::IniFormat)};
    std::vector<Screen> screens_{{5, "Main", {0, 0, 1440, 900}, {0, 0, 1440, 875}, 1}};
};

TEST_F(CaptureTargetStoreTest, RemembersTheModeAndTheAreaAsText) {
    EXPECT_EQ(CaptureTargetStore::mode(prefs_), CaptureMode::fullScreen);
    prefs_.setValue("captureMode", "bogus");
    EXPECT_EQ(CaptureTargetStore::mode(prefs_), CaptureMode::fullScreen);

    CaptureTargetStore::remember(prefs_, CaptureTarget::makeArea(5, {100, 240, 1280, 720}));
    EXPECT_EQ(CaptureTargetStore::mode(prefs_), CaptureMode::area);
    EXPECT_EQ(prefs_.value("captureAreaRect").toString(), "100.0 240.0 1280.0 720.0");
    EXPECT_EQ(prefs_.value("captureAreaDisplay").toLongLong(), 5);
    EXPECT_EQ(CaptureTargetStore::lastTarget(prefs_, 5, screens_),
              CaptureTarget::makeArea(5, {100, 180, 1280, 720}));  // fitted into the screen

    CapturableWindow w;
    w.id = 3;
    CaptureTargetStore::remember(prefs_, CaptureTarget::makeWindow(w));
    EXPECT_EQ(CaptureTargetStore::mode(prefs_), CaptureMode::window);
    EXPECT_EQ(prefs_.value("captureAreaRect").toString(), "100.0 240.0 1280.0 720.0");
    EXPECT_EQ(CaptureTargetStore::lastTarget(prefs_, 5, screens_), CaptureTarget::makeDisplay(5));
    EXPECT_EQ(CaptureTargetStore::lastTarget(prefs_, std::nullopt, screens_), std::nullopt);

    prefs_.setValue("captureAreaDisplay", 99);  // a display that is gone
    EXPECT_EQ(CaptureTargetStore::savedArea(prefs_, screens_), std::nullopt);
}

TEST(CaptureTargetAtTest, TargetUnderThePointerByMode) {
    std::vector<Screen> screens{{5, "Main", {0, 0, 1440, 900}, {0, 0, 1440, 875}, 1}};
    CapturableWindow other;
    other.id = 9;
    other.frame = {100, 100, 600, 400};
    auto windows = [&] { return std::vector<CapturableWindow>{other}; };
    SavedArea saved{5, {10, 20, 300, 200}};
    struct Case {
        const char* name;
        CaptureMode mode;
        Point pointer;
        std::vector<Rect> own;
        std::optional<CaptureTarget> expected;
    };
    const Case cases[] = {
        {"screen under the pointer",
         CaptureMode::fullScreen,
         {50, 50},
         {},
         CaptureTarget::makeDisplay(5)},
        {"no screen under the pointer", CaptureMode::fullScreen, {-5, 50}, {}, std::nullopt},
        {"window under the pointer",
         CaptureMode::window,
         {200, 200},
         {},
         CaptureTarget::makeWindow(other)},
        {"our own window hides the one beneath",
         CaptureMode::window,
         {200, 200},
         {{150, 150, 100, 100}},
         std::nullopt},
        {"desktop under the pointer", CaptureMode::window, {1000, 800}, {}, std::nullopt},
        {"the saved area",
         CaptureMode::area,
         {1000, 800},
         {},
         CaptureTarget::makeArea(5, {10, 20, 300, 200})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(targetAt(c.mode, c.pointer, screens, c.own, windows, saved), c.expected);
    }
    EXPECT_EQ(targetAt(CaptureMode::area, {0, 0}, screens, {}, windows, std::nullopt),
              std::nullopt);
}

}  // namespace
}  // namespace vm
