#include <gtest/gtest.h>

#include "ui/recording/picker_gestures.h"
#include "ui/recording/recording_picker_model.h"

namespace vm {
namespace {

// Two screens side by side: A (id 1, main, 1440 × 900, a 25-point top band) and B (id 2,
// 1920 × 1080 to its right).
std::vector<Screen> twoScreens() {
    return {{1, "A", {0, 0, 1440, 900}, {0, 0, 1440, 875}, 1},
            {2, "B", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 1}};
}

CapturableWindow window(uint32_t id, Rect frame, std::string title = "") {
    CapturableWindow w;
    w.id = id;
    w.appName = "Editor";
    w.title = std::move(title);
    w.frame = frame;
    return w;
}

struct ModelFixture {
    std::vector<CapturableWindow> listed;
    RecordingPickerModel model{twoScreens(), true, [this] { return listed; }};
};

TEST(RecordingPickerModelTest, FullScreenPickFollowsThePointerUntilADisplayIsPinned) {
    ModelFixture f;
    auto& m = f.model;
    m.selectedDisplay = 1;
    m.updatePointer({2000, 500});
    EXPECT_EQ(m.target(), CaptureTarget::makeDisplay(2));
    EXPECT_EQ(m.barScreen(), 2u);
    EXPECT_EQ(m.highlight(), (Rect{1440, 0, 1920, 1080}));
    EXPECT_EQ(m.placementHighlight(), std::nullopt);

    m.updatePointer({-50, -50});  // on no screen
    EXPECT_EQ(m.target(), CaptureTarget::makeDisplay(1));

    PickerGestures::pickEnded(m, {0, 0, 1440, 900}, 1, {100, 100}, {103, 103});
    EXPECT_EQ(m.pinnedDisplay, 1u);
    m.updatePointer({2000, 500});
    EXPECT_EQ(m.target(), CaptureTarget::makeDisplay(1));
    EXPECT_EQ(m.barScreen(), 1u);
    // The main screen loses its top band, keeping the pixel height even.
    EXPECT_EQ(m.highlight(), (Rect{0, 0, 1440, 874}));

    int starts = 0;
    m.onStart = [&] { ++starts; };
    PickerGestures::pickEnded(m, {0, 0, 1440, 900}, 1, {100, 100}, {107, 100});  // a drag
    EXPECT_EQ(starts, 0);
    PickerGestures::pickEnded(m, {0, 0, 1440, 900}, 1, {100, 100}, {100, 100});
    EXPECT_EQ(starts, 1);
}

TEST(RecordingPickerModelTest, WindowModeKeepsTheHoveredWindowWhileThePointerIsOnTheBar) {
    ModelFixture f;
    auto& m = f.model;
    f.listed = {window(7, {100, 100, 400, 300}), window(8, {50, 50, 900, 700})};
    m.setMode(CaptureMode::window);
    m.refreshWindows();
    m.barRect = Rect{600, 20, 400, 80};

    m.updatePointer({200, 200});
    EXPECT_EQ(m.hoveredWindow()->id, 7u);
    m.updatePointer({700, 50});  // onto the bar, over window 8
    EXPECT_TRUE(m.isPointerOverBar());
    EXPECT_EQ(m.hoveredWindow()->id, 7u);
    EXPECT_EQ(m.target(), CaptureTarget::makeWindow(f.listed[0]));
    EXPECT_EQ(m.placementHighlight(), f.listed[1].frame);  // the window really under it
    m.updatePointer({1400, 850});                          // desktop
    EXPECT_EQ(m.hoveredWindow(), std::nullopt);
    EXPECT_EQ(m.target(), std::nullopt);

    // A selected window is the target wherever the pointer is, and follows the real one.
    PickerGestures::pickEnded(m, {0, 0, 1440, 900}, 1, {150, 150}, {150, 150});
    ASSERT_TRUE(m.selectedWindow);
    EXPECT_EQ(m.barDisplay, 1u);
    f.listed[0].frame = {120, 130, 400, 300};
    m.refreshWindows();
    EXPECT_EQ(m.selectedWindow->frame, (Rect{120, 130, 400, 300}));
    f.listed.erase(f.listed.begin());
    m.refreshWindows();
    EXPECT_EQ(m.selectedWindow->frame, (Rect{120, 130, 400, 300}));
    EXPECT_EQ(m.target()->window.id, 7u);

    // Selections survive a trip through another mode; the bar-hover window does not.
    m.setMode(CaptureMode::area);
    m.setMode(CaptureMode::window);
    EXPECT_TRUE(m.selectedWindow);
}

TEST(RecordingPickerModelTest, AreaDragsDraftMoveAndResizeWithinTheScreen) {
    const Rect screen{0, 0, 1440, 900};
    struct Case {
        const char* name;
        Point start, end;
        std::optional<Rect> draftWhileDragging;
        std::optional<Rect> areaAfter;
    };
    const std::optional<Rect> before = Rect{10, 10, 100, 100};
    const Case cases[] = {
        {"3 × 3 makes no draft", {100, 100}, {103, 103}, std::nullopt, before},
        {"50 × 200 drafts but stays too small",
         {100, 100},
         {150, 300},
         Rect{100, 100, 50, 200},
         before},
        {"300 × 200 becomes the area",
         {400, 500},
         {100, 300},
         Rect{100, 300, 300, 200},
         Rect{100, 300, 300, 200}},
        {"leaving the screen is cut at its edge",
         {1300, 800},
         {1600, 1000},
         Rect{1300, 800, 140, 100},
         Rect{1300, 800, 140, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f;
        auto& m = f.model;
        m.setMode(CaptureMode::area);
        m.area = before;
        PickerGestures::pickChanged(m, screen, c.start, c.end);
        EXPECT_EQ(m.draftArea, c.draftWhileDragging);
        EXPECT_EQ(m.highlight(), c.draftWhileDragging ? c.draftWhileDragging : before);
        EXPECT_EQ(m.target(), CaptureTarget::makeArea(1, *before));  // the draft is not a target
        PickerGestures::pickEnded(m, screen, 1, c.start, c.end);
        EXPECT_EQ(m.draftArea, std::nullopt);
        EXPECT_EQ(m.area, c.areaAfter);
    }

    ModelFixture f;
    auto& m = f.model;
    m.setMode(CaptureMode::area);
    m.area = Rect{100, 100, 300, 200};
    PickerGestures::moveChanged(m, screen, 1, 2000, 0);  // against the right edge
    EXPECT_EQ(m.area, (Rect{1140, 100, 300, 200}));
    PickerGestures::moveChanged(m, screen, 1, 50, 10);  // from the origin, not drifting
    EXPECT_EQ(m.area, (Rect{150, 110, 300, 200}));
    PickerGestures::dragEnded(m);

    const auto& left = PickerGestures::kHandles[7];
    PickerGestures::resizeChanged(m, screen, 1, left, 260, 0);  // width would be 40
    EXPECT_EQ(m.area, (Rect{410, 110, 80, 200}));
    PickerGestures::dragEnded(m);
    m.area = Rect{100, 100, 300, 200};
    const auto& top = PickerGestures::kHandles[1];
    PickerGestures::resizeChanged(m, screen, 1, top, 0, -300);  // below the bottom: flips
    EXPECT_EQ(m.area, (Rect{100, 0, 300, 100}));
}

TEST(RecordingPickerModelTest, AnAreaWithoutItsDisplayTakesTheScreenItOverlapsMost) {
    ModelFixture f;
    auto& m = f.model;
    m.setMode(CaptureMode::area);
    m.area = Rect{1300, 100, 400, 300};  // mostly on B
    EXPECT_EQ(m.target(), CaptureTarget::makeArea(2, *m.area));
    m.areaDisplay = 1;
    EXPECT_EQ(m.target(), CaptureTarget::makeArea(1, *m.area));
}

}  // namespace
}  // namespace vm
