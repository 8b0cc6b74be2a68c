#include "app/window_registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "app_test_support.h"
#include "support/event_loop.h"

namespace vm {
namespace {

// A second launch reopens the editor when the user sees no window of ours; a minimised one
// does not count, and reopening brings it back unminimised.
TEST(WindowRegistryTest, AMinimisedWindowIsNotVisibleAndReopeningRestoresIt) {
    testing::ensureWidgetApplication();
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

// The welcome, the settings and the editor open centred on the screen, wherever the window
// system would have put them: at their content's size, or the editor at the size it gave
// itself. A later open leaves the window where the user moved it.
TEST(WindowRegistryTest, ACentredWindowOpensInTheMiddleOfTheScreenThenStaysPut) {
    testing::ensureWidgetApplication();
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        QSize size;  // expected
    };
    const Case cases[] = {
        {"sized by its content",
         [] {
             auto* window = new QWidget;
             auto* layout = new QVBoxLayout(window);
             layout->setContentsMargins(0, 0, 0, 0);
             auto* content = new QWidget(window);
             content->setFixedSize(300, 200);
             layout->addWidget(content);
             return window;
         },
         QSize(300, 200)},
        {"sized by itself",
         [] {
             auto* window = new QWidget;
             window->resize(700, 500);
             return window;
         },
         QSize(700, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRegistry windows;
        windows.add("window", c.make, WindowRegistry::Placement::centred);
        QWidget* window = windows.open("window");
        ASSERT_NE(window, nullptr);
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_EQ(window->size(), c.size);
        EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 8)
            << window->geometry().x() << "," << window->geometry().y();

        window->move(screen.topLeft() + QPoint(20, 30));
        window->hide();
        EXPECT_EQ(windows.open("window"), window);
        EXPECT_EQ(window->pos(), screen.topLeft() + QPoint(20, 30));
        delete window;
    }
}

}  // namespace
}  // namespace vm
