#include "ui/kit/popover.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/editor_colors.h"

namespace vm {

Popover::Popover(QWidget* owner, std::function<void()> dismissed)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), dismissed_(std::move(dismissed)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
}

void Popover::setContent(QWidget* content) {
    layout()->addWidget(content);
}

void Popover::showAbove(QWidget* anchor) {
    // A palette the anchor only inherits would be ignored as unset: mark every colour set.
    QPalette palette = anchor->palette();
    palette.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(palette);
    adjustSize();
    QSize size = sizeHint();
    QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
    QRect frame(top.x() - size.width() / 2, top.y() - size.height() - 6, size.width(),
                size.height());
    if (QScreen* screen = anchor->screen()) {
        QRect area = screen->availableGeometry();
        if (frame.top() < area.top())
            frame.moveTop(anchor->mapToGlobal(QPoint(0, anchor->height())).y() + 6);
        frame.moveLeft(std::clamp(frame.left(), area.left(),
                                  std::max(area.left(), area.right() - frame.width())));
    }
    setGeometry(frame);
    show();
}

void Popover::closeQuietly() {
    quiet_ = true;
    hide();
    quiet_ = false;
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    bool dark = isDarkAppearance(palette());
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!quiet_ && dismissed_)
        dismissed_();
}

}  // namespace vm
