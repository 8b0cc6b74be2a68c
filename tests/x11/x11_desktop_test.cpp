#include <gtest/gtest.h>

#include <algorithm>

#include "platform/x11/x11_desktop.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

using testing::TestDesktop;

TEST(X11Desktop, ScreensAreInGlobalPointsWithThePrimaryFirst) {
    VM_REQUIRE_DISPLAY();
    auto desktop = X11Desktop::open();
    ASSERT_TRUE(desktop) << desktop.error().message;
    auto screens = (*desktop)->screens();
    ASSERT_FALSE(screens.empty());
    const Screen& primary = screens.front();
    EXPECT_EQ(primary.frame.x, 0);
    EXPECT_EQ(primary.frame.y, 0);
    EXPECT_GT(primary.frame.width, 0);
    EXPECT_EQ(primary.scale, 1.0);
    EXPECT_FALSE(primary.name.empty());
    EXPECT_EQ((*desktop)->space().primaryBottom, primary.frame.height);
}

TEST(X11Desktop, WindowsFromTheServerTreeFrontToBackWithNamesAndPids) {
    VM_REQUIRE_DISPLAY();
    TestDesktop test;
    ASSERT_TRUE(test.ok());
    auto desktop = X11Desktop::open();
    ASSERT_TRUE(desktop);
    double bottom = (*desktop)->space().primaryBottom;
    xcb_window_t back =
        test.makeWindow(100, 200, 300, 150, testing::pixelOf(255, 0, 0), "Back", 4242);
    xcb_window_t front =
        test.makeWindow(150, 250, 200, 100, testing::pixelOf(0, 0, 255), "Front", 4343);

    auto windows = (*desktop)->windows();
    auto find = [&](uint32_t id) {
        return std::find_if(windows.begin(), windows.end(),
                            [&](const DesktopWindow& w) { return w.id == id; });
    };
    auto b = find(back), f = find(front);
    ASSERT_NE(b, windows.end());
    ASSERT_NE(f, windows.end());
    EXPECT_LT(f - windows.begin(), b - windows.begin()) << "front window first";
    EXPECT_EQ(b->title, "Back");
    EXPECT_EQ(b->pid, 4242);
    EXPECT_EQ(b->appName, "VmTest");
    EXPECT_EQ(b->frame, (Rect{100, bottom - 350, 300, 150}));
    EXPECT_EQ((*desktop)->frameOfWindow(back), b->frame);

    test.move(back, 10, 20);
    EXPECT_EQ((*desktop)->frameOfWindow(back), (Rect{10, bottom - 170, 300, 150}));
    test.destroy(back);
    EXPECT_FALSE((*desktop)->frameOfWindow(back));
    test.destroy(front);
}

TEST(X11Desktop, PointerLocationIsGlobal) {
    VM_REQUIRE_DISPLAY();
    TestDesktop test;
    ASSERT_TRUE(test.ok());
    auto desktop = X11Desktop::open();
    ASSERT_TRUE(desktop);
    double bottom = (*desktop)->space().primaryBottom;
    test.movePointer(500, 400);
    EXPECT_EQ((*desktop)->pointerLocation(), (Point{500, bottom - 400}));
}

}  // namespace
}  // namespace vm
