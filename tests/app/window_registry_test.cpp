#include "app/window_registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "app_test_support.h"
#include "support/event_loop.h"

namespace vm {
namespace {

// A second launch reopens the editor when the user sees no window of ours; a minimised one
// does not count, and reopening brings it back unminimised.
TEST(WindowRegistryTest, AMinimisedWindowIsNotVisibleAndReopeningRestoresIt) {
    testing::ensureAppTestApplication();
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->hide();
    WindowRegistry windows;
    windows.add("editor", [] { return new QWidget; });
    QWidget* editor = windows.open("editor");
    ASSERT_NE(editor, nullptr);
    testing::runEventsFor(0.05);
    EXPECT_TRUE(WindowRegistry::hasVisibleWindows());
    // A popup of ours (the tray window) is not a window the user left open.
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    editor->hide();
    EXPECT_FALSE(WindowRegistry::hasVisibleWindows());
    popup.hide();
    editor->show();

    editor->showMinimized();
    testing::runEventsUntil([&] { return editor->isMinimized(); });
    ASSERT_TRUE(editor->isMinimized());
    EXPECT_FALSE(WindowRegistry::hasVisibleWindows());

    EXPECT_EQ(windows.open("editor"), editor);
    testing::runEventsUntil([&] { return !editor->isMinimized(); });
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_TRUE(WindowRegistry::hasVisibleWindows());
    delete editor;
}

// The welcome and the settings open centred on the screen at their content's size, wherever
// the window system would have put them.
TEST(WindowRegistryTest, ACentredWindowOpensInTheMiddleOfTheScreen) {
    testing::ensureAppTestApplication();
    WindowRegistry windows;
    windows.add(
        "welcome",
        [] {
            auto* window = new QWidget;
            window->setMinimumSize(300, 200);
            return window;
        },
        WindowRegistry::Placement::centred);
    QWidget* welcome = windows.open("welcome");
    ASSERT_NE(welcome, nullptr);
    const QRect screen = welcome->screen()->availableGeometry();
    EXPECT_LE((welcome->geometry().center() - screen.center()).manhattanLength(), 8)
        << welcome->geometry().x() << "," << welcome->geometry().y();
    delete welcome;
}

}  // namespace
}  // namespace vm
