#include "ui/kit/column_wheel.h"

#include <QApplication>
#include <QChildEvent>
#include <QScrollArea>
#include <QWheelEvent>

namespace vm {

ColumnWheel::ColumnWheel(QScrollArea* column) : QObject(column), column_(column) {
    if (QWidget* content = column->widget())
        watch(content);
}

namespace {

// A wheel turned over a control that takes the focus by the wheel (a drop-down does) would
// focus it before any filter sees the wheel: here only a click or the keyboard focuses.
void takeNoFocusByWheel(QObject* object) {
    if (!object->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(object);
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

}  // namespace

void ColumnWheel::watch(QObject* object) {
    object->installEventFilter(this);
    takeNoFocusByWheel(object);
    for (QObject* child : object->children())
        watch(child);
}

bool ColumnWheel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        watch(static_cast<QChildEvent*>(event)->child());
        return false;
    }
    // A widget added to the column is not made yet when it is added; its focus policy is
    // final once it is polished, before it first shows.
    if (event->type() == QEvent::Polish) {
        takeNoFocusByWheel(watched);
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A pop-up list or a dialog of a control is a window of its own and scrolls itself.
    if (widget->window() != column_->window())
        return false;
    // The focused control keeps the wheel, also where its focus is on a part of it (a
    // drop-down's own field); what it leaves goes on to the column as any wheel does.
    const QWidget* focused = QApplication::focusWidget();
    if (focused && widget != column_->widget() &&
        (widget == focused || widget->isAncestorOf(focused)))
        return false;
    QApplication::sendEvent(column_->viewport(), event);
    return true;
}

}  // namespace vm
