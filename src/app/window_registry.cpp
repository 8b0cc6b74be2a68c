#include "app/window_registry.h"

#include <QApplication>

namespace vm {

WindowRegistry::~WindowRegistry() {
    for (const QPointer<QWidget>& made : std::as_const(windows_))
        delete made.data();
}

void WindowRegistry::add(const QString& identifier, Factory factory) {
    factories_.insert(identifier, std::move(factory));
}

QWidget* WindowRegistry::open(const QString& identifier) {
    QWidget* made = window(identifier);
    if (!made) {
        const auto factory = factories_.constFind(identifier);
        if (factory == factories_.cend())
            return nullptr;
        made = (*factory)();
        windows_.insert(identifier, made);
    }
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
        if (widget->isVisible() && widget->isWindow() && !(widget->windowFlags() & Qt::Popup) &&
            widget->windowType() != Qt::ToolTip) {
            return true;
        }
    }
    return false;
}

}  // namespace vm
