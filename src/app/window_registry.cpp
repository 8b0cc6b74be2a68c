#include "app/window_registry.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

namespace vm {

namespace {

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window that chose its size (the editor) keeps it, within the screen; the others
    // take their content's.
    const QRect area = screen->availableGeometry();
    if (window->testAttribute(Qt::WA_Resized))
        window->resize(window->size().boundedTo(area.size()));
    else
        window->adjustSize();
    QRect frame(QPoint(), window->size());
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

}  // namespace

WindowRegistry::~WindowRegistry() {
    for (const QPointer<QWidget>& made : std::as_const(windows_))
        delete made.data();
}

void WindowRegistry::add(const QString& identifier, Factory factory, Placement placement) {
    factories_.insert(identifier, Maker{std::move(factory), placement});
}

QWidget* WindowRegistry::open(const QString& identifier) {
    QWidget* made = window(identifier);
    if (!made) {
        const auto factory = factories_.constFind(identifier);
        if (factory == factories_.cend())
            return nullptr;
        made = factory->factory();
        windows_.insert(identifier, made);
        if (factory->placement == Placement::centred)
            centreOnScreen(made);
    }
    // A minimised window comes back as it was before, not just as an icon that was shown.
    if (made->isMinimized())
        made->setWindowState(made->windowState() & ~Qt::WindowMinimized);
    made->show();
    made->raise();
    made->activateWindow();
    return made;
}

QWidget* WindowRegistry::window(const QString& identifier) const {
    return windows_.value(identifier);
}

bool WindowRegistry::hasVisibleWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A minimised window is not one the user can see: a second launch must bring it back.
        // Nor is the small window Qt makes for the tray icon on an X11 tray (it sits in the
        // tray, not on the desktop). (Popup's flag value includes Window's: a mask test
        // would take every window for a popup.)
        if (widget->isVisible() && !widget->isMinimized() && widget->isWindow() &&
            widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip &&
            !widget->inherits("QSystemTrayIconSys")) {
            return true;
        }
    }
    return false;
}

}  // namespace vm
