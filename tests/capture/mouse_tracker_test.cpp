#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/monotonic_clock.h"
#include "capture/mouse_tracker.h"
#include "platform/x11/own_windows.h"
#include "platform/x11/x11_desktop.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

using testing::TestDesktop;

// Key codes of the X server's default US keymap.
constexpr uint8_t kA = 38, kReturn = 36, kShift = 50, kControl = 37, kSuper = 133, kLeft = 113,
                  kAlt = 64, kF5 = 71;

class MouseTrackerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        ASSERT_TRUE(test_.ok());
        auto desktop = X11Desktop::open();
        ASSERT_TRUE(desktop);
        space_ = (*desktop)->space();
    }
    void chord(std::initializer_list<uint8_t> modifiers, uint8_t key) {
        for (auto m : modifiers)
            test_.key(m, true);
        test_.key(key, true);
        test_.key(key, false);
        for (auto m : modifiers)
            test_.key(m, false);
    }
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    static double now() { return nanosecondsToSeconds(monotonicNanoseconds()); }
    // Waits until the newest sample shows the pointer at (x, y) in video pixels.
    bool sampledAt(double zero, double x, double y) {
        return testing::eventually([&] {
            auto samples = tracker_.collectSamples(zero, now() - zero);
            return !samples.empty() && samples.back().x == x && samples.back().y == y;
        });
    }

    TestDesktop test_;
    ScreenSpace space_;
    MouseTracker tracker_;
};

TEST_F(MouseTrackerTest, SamplesFollowThePointerAndClicksKeysAndCursorAreLogged) {
    // The region is the root's top-left 960 × 540 pixels recorded at twice the size.
    Rect region = space_.toGlobal(Rect{0, 0, 960, 540});
    test_.movePointer(100, 100);
    double zero = now();
    tracker_.start(region, {1920, 1080}, std::nullopt, true);
    ASSERT_TRUE(sampledAt(zero, 200, 200));
    test_.movePointer(480, 270);
    ASSERT_TRUE(sampledAt(zero, 960, 540));
    double clickTime = now();
    test_.button(1, true);
    test_.button(1, false);
    // Where a click was is read when it is handled: the pointer stays until it has been,
    // however long a busy machine takes.
    ASSERT_TRUE(
        testing::eventually([&] { return tracker_.collectClicks(zero, now() - zero).size() == 1; },
                            std::chrono::seconds(60)))
        << "the click was handled";
    test_.movePointer(1500, 900);  // outside the region
    ASSERT_TRUE(sampledAt(zero, 1920, 1080)) << "outside the region is clamped to its edge";
    test_.button(3, true);
    test_.button(3, false);
    pause(100);
    double keyTime = now();
    chord({kShift}, kA);
    chord({kControl}, kA);
    chord({}, kReturn);
    chord({kSuper}, kLeft);
    chord({}, kF5);
    chord({kControl, kAlt}, kLeft);
    // Once the last chord is in, the function key alone before it has been handled (and
    // left out) too; and the pace is told from about a second of samples. Both waited for, not
    // slept on.
    ASSERT_TRUE(testing::eventually(
        [&] {
            auto keys = tracker_.collectKeystrokes(zero, now() - zero);
            return keys && keys->size() >= 5 &&
                   tracker_.collectSamples(zero, now() - zero).size() > 120;
        },
        std::chrono::seconds(60)))
        << "the keys were handled";
    double duration = now() - zero;
    tracker_.stop();

    auto samples = tracker_.collectSamples(zero, duration);
    // A pace of 1/120 s; on a busy machine a tick can come late, so the typical spacing
    // is what tells the pace.
    std::vector<double> gaps;
    for (size_t i = 1; i < samples.size(); ++i)
        gaps.push_back(samples[i].t - samples[i - 1].t);
    ASSERT_GT(gaps.size(), 20u);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_GT(gaps[gaps.size() / 2], 1.0 / 130);
    EXPECT_LT(gaps[gaps.size() / 2], 1.0 / 60) << "typically faster than 60 a second";
    EXPECT_LE(samples.size() / duration, 125);
    for (const auto& s : samples) {
        if (s.t < clickTime - zero) {
            EXPECT_TRUE((s.x == 200 && s.y == 200) || (s.x == 960 && s.y == 540)) << s.t;
        }
    }

    auto clicks = tracker_.collectClicks(zero, duration);
    ASSERT_EQ(clicks.size(), 1u) << "the click outside the region is not recorded";
    EXPECT_EQ(clicks[0].x, 960);
    EXPECT_EQ(clicks[0].y, 540);
    EXPECT_NEAR(clicks[0].t, clickTime - zero, 0.1);

    auto keys = tracker_.collectKeystrokes(zero, duration);
    ASSERT_TRUE(keys);
    std::vector<std::string> texts;
    for (const auto& k : *keys)
        texts.push_back(k.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"⇧A", "⌃A", "return", "⌘←", "⌃⌥←"}));
    EXPECT_NEAR(keys->front().t, keyTime - zero, 0.1);

    auto cursors = tracker_.collectCursors(zero, duration);
    ASSERT_TRUE(cursors);
    ASSERT_FALSE(cursors->shapes.empty());
    EXPECT_GT(cursors->shapes[0].width, 0);
    EXPECT_EQ(cursors->track.front().t, 0);
}

// A recording that ended a moment before its tracker stopped keeps nothing from after
// that moment: not the pointer's new place, nor a click or a key.
TEST_F(MouseTrackerTest, StoppingAtAnEarlierMomentLeavesOutWhatCameAfterIt) {
    Rect region = space_.toGlobal(Rect{0, 0, 960, 540});
    test_.movePointer(100, 100);
    double zero = now();
    tracker_.start(region, {960, 540}, std::nullopt, true);
    ASSERT_TRUE(sampledAt(zero, 100, 100));
    const auto clicksSoFar = [&] { return tracker_.collectClicks(zero, now() - zero).size(); };
    const auto keysSoFar = [&] {
        auto keys = tracker_.collectKeystrokes(zero, now() - zero);
        return keys ? keys->size() : 0;
    };
    test_.button(1, true);
    test_.button(1, false);
    chord({}, kA);
    ASSERT_TRUE(testing::eventually([&] {
        return clicksSoFar() == 1 && keysSoFar() == 1 &&
               tracker_.collectCursors(zero, now() - zero).has_value();
    }));
    const double end = now();
    test_.movePointer(300, 200);
    ASSERT_TRUE(sampledAt(zero, 300, 200));
    test_.button(1, true);
    test_.button(1, false);
    chord({}, kReturn);
    ASSERT_TRUE(testing::eventually([&] { return clicksSoFar() == 2 && keysSoFar() == 2; }));
    tracker_.stopAt(end);

    // Collected as far as anything was recorded, not only to the end.
    const double all = now() + 1 - zero;
    auto samples = tracker_.collectSamples(zero, all);
    ASSERT_FALSE(samples.empty());
    for (const auto& s : samples) {
        EXPECT_LE(s.t, end - zero);
        EXPECT_EQ(s.x, 100) << s.t;
    }
    auto clicks = tracker_.collectClicks(zero, all);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].x, 100);
    auto keys = tracker_.collectKeystrokes(zero, all);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_EQ(keys->front().text, "A");
    auto cursors = tracker_.collectCursors(zero, all);
    ASSERT_TRUE(cursors);
    for (const auto& change : cursors->track)
        EXPECT_LE(change.t, end - zero);
}

TEST_F(MouseTrackerTest, ClicksOnOwnWindowsAreNotRecordedAndKeysOnlyWhenAsked) {
    Rect region = space_.toGlobal(Rect{0, 0, 960, 540});
    double zero = now();
    tracker_.start(region, {960, 540}, std::nullopt, false);
    pause(100);
    // Our windows made after the start: one says so by _NET_WM_PID (as Qt's do), one made
    // without it is registered.
    xcb_window_t byPid =
        test_.makeWindow(200, 200, 100, 100, testing::pixelOf(1, 2, 3), "", uint32_t(getpid()));
    xcb_window_t registered = test_.makeWindow(600, 200, 100, 100, testing::pixelOf(1, 2, 3));
    registerOwnWindow(registered);
    for (int x : {250, 650, 400}) {
        test_.movePointer(x, 250);
        test_.button(1, true);
        test_.button(1, false);
        // The position is read when the click is handled, as a global monitor does; give
        // the monitor the moment it needs before the pointer moves on.
        pause(100);
    }
    chord({}, kA);
    // The foreign window's click comes last, so once it is in, the clicks on our windows
    // before it have been handled (and left out) too.
    ASSERT_TRUE(
        testing::eventually([&] { return !tracker_.collectClicks(zero, now() - zero).empty(); },
                            std::chrono::seconds(60)))
        << "the last click was handled";
    double duration = now() - zero;
    tracker_.stop();
    unregisterOwnWindow(registered);
    test_.destroy(byPid);
    test_.destroy(registered);
    auto clicks = tracker_.collectClicks(zero, duration);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].x, 400);
    EXPECT_FALSE(tracker_.collectKeystrokes(zero, duration));
}

TEST_F(MouseTrackerTest, AWindowRecordingFollowsTheWindow) {
    xcb_window_t w = test_.makeWindow(100, 100, 400, 300, testing::pixelOf(5, 5, 5));
    auto desktop = X11Desktop::open();
    Rect frame = *(*desktop)->frameOfWindow(w);
    test_.movePointer(150, 150);
    double zero = now();
    tracker_.start(frame, {400, 300}, w, false);
    ASSERT_TRUE(sampledAt(zero, 50, 50));
    test_.move(w, 600, 500);
    test_.movePointer(650, 550);
    // Relative to the window's new place once the tracker has seen it move.
    EXPECT_TRUE(sampledAt(zero, 50, 50));
    test_.movePointer(700, 560);
    EXPECT_TRUE(sampledAt(zero, 100, 60));
    tracker_.stop();
    test_.destroy(w);
}

}  // namespace
}  // namespace vm
