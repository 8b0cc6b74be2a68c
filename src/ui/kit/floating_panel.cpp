#include "ui/kit/floating_panel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "capture/capture_engine.h"

namespace vm::FloatingPanel {

void configure(QWidget* widget, Input input) {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
    if (input == Input::passedThrough)
        flags |= Qt::WindowTransparentForInput;
    widget->setWindowFlags(flags);
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setFocusPolicy(Qt::NoFocus);
}

QRect toQt(const Rect& global, const ScreenSpace& space) {
    Rect px = space.toX11(global);
    return QRect(int(std::lround(px.x)), int(std::lround(px.y)), int(std::lround(px.width)),
                 int(std::lround(px.height)));
}

Point fromQt(QPointF position, const ScreenSpace& space) {
    return space.toGlobal(Point{position.x(), position.y()});
}

QPixmap screenBehind(const Rect& global, const ScreenSpace& space) {
    QRect r = toQt(global, space);
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Window 0 is the root window; the toolkit counts from the screen's own corner.
    QPoint at = r.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, at.x(), at.y(), r.width(), r.height());
}

void show(QWidget* widget) {
    widget->show();
    widget->raise();
    CaptureEngine::registerOwnWindow(uint32_t(widget->winId()));
}

void hide(QWidget* widget) {
    if (widget->testAttribute(Qt::WA_WState_Created))
        CaptureEngine::unregisterOwnWindow(uint32_t(widget->winId()));
    widget->hide();
}

}  // namespace vm::FloatingPanel
