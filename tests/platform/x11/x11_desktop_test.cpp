#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

TEST(X11Desktop, WindowIconClosestToTheAskedSizeAndNoneWithoutOne) {
    VM_REQUIRE_DISPLAY();
    TestDesktop test;
    ASSERT_TRUE(test.ok());
    auto desktop = X11Desktop::open();
    ASSERT_TRUE(desktop);
    xcb_window_t w = test.makeWindow(50, 50, 100, 100, testing::pixelOf(0, 0, 0), "Icons");
    EXPECT_FALSE((*desktop)->windowIcon(w, 44));
    // Three icons, 16, 48 and 128 pixels square, each filled with its own colour.
    std::vector<uint32_t> data;
    for (uint32_t side : {16u, 48u, 128u}) {
        data.push_back(side);
        data.push_back(side);
        data.insert(data.end(), size_t(side) * side, 0xff000000u | side);
    }
    xcb_change_property(test.c(), XCB_PROP_MODE_REPLACE, w, test.connection().atom("_NET_WM_ICON"),
                        XCB_ATOM_CARDINAL, 32, uint32_t(data.size()), data.data());
    test.sync();
    struct Case {
        int asked;
        int chosen;
    };
    for (Case c : {Case{44, 48}, Case{16, 16}, Case{200, 128}, Case{60, 128}}) {
        SCOPED_TRACE(c.asked);
        auto icon = (*desktop)->windowIcon(w, c.asked);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, c.chosen);
        EXPECT_EQ(icon->argb.size(), size_t(c.chosen) * c.chosen);
        EXPECT_EQ(icon->argb.back(), 0xff000000u | uint32_t(c.chosen));
    }
    test.destroy(w);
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
