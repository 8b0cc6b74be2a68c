#include "ui/frame_view.h"

#include <QPainter>

namespace vm {

FrameView::FrameView(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted each time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

QRect FrameView::frameRect() const {
    if (frame_.isNull()) {
        return {};
    }
    QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void FrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frameRect(), frame_);
}

}  // namespace vm
