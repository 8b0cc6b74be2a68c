// A second launch on a desktop with an X11 tray: the tray icon's own small window is no
// window the user sees, so with the editor minimised the launch brings the editor back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>

#include "app/window_registry.h"
#include "ui/recording/flow_test_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;

// A tray host as far as applications see one: the owner of the screen's tray selection,
// announced to the root window.
class TrayHost {
  public:
    explicit TrayHost(testing::TestDesktop& desktop) : desktop_(desktop) {
        xcb_connection_t* c = desktop.c();
        window_ = desktop.makeWindow(0, 0, 1, 1, 0);
        const xcb_atom_t selection = desktop.connection().atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = desktop.connection().root();
        manager.type = desktop.connection().atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(c, 0, desktop.connection().root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(c);
    }
    ~TrayHost() {
        xcb_destroy_window(desktop_.c(), window_);
        xcb_flush(desktop_.c());
    }

  private:
    testing::TestDesktop& desktop_;
    xcb_window_t window_ = 0;
};

QWidget* trayIconWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

TEST(RelaunchTest, TheTrayIconsWindowDoesNotKeepAMinimisedEditorDown) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(testing::flowApplication()) << "no widget application on xcb";
    testing::TestDesktop desktop;
    TrayHost host(desktop);
    testing::processFor(100ms);
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    QImage mark(22, 22, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::red);
    QSystemTrayIcon icon(QIcon(QPixmap::fromImage(mark)));
    icon.show();
    ASSERT_TRUE(testing::processUntil([] { return trayIconWindow() != nullptr; }))
        << "Qt made no window for the tray icon";

    WindowRegistry windows;
    windows.add("editor", [] {
        auto* editor = new QWidget;
        editor->resize(400, 300);
        return editor;
    });
    QWidget* editor = windows.open("editor");
    ASSERT_TRUE(testing::processUntil([&] { return editor->isVisible(); }));
    EXPECT_TRUE(WindowRegistry::hasVisibleWindows());

    editor->showMinimized();
    ASSERT_TRUE(testing::processUntil([&] { return editor->isMinimized(); }));
    EXPECT_FALSE(WindowRegistry::hasVisibleWindows())
        << "the tray icon's window counted as one on screen";
    EXPECT_EQ(windows.open("editor"), editor);
    EXPECT_TRUE(testing::processUntil([&] { return !editor->isMinimized(); }));
    icon.hide();
    delete editor;
}

}  // namespace
}  // namespace vm
