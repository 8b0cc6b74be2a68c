#include "ui/editor/stage/editor_stage_splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vm {

EditorStageSplitter::EditorStageSplitter(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setMouseTracking(true);
    setToolTip("Drag to resize the preview and the timeline — double-click to reset");
    setAccessibleName("Preview and timeline divider");
    setAccessibleDescription("Drag to resize the preview and the timeline. Double-click to reset.");
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(150);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        emphasis_ = value.toDouble();
        update();
    });
}

EditorStageSplitter::~EditorStageSplitter() = default;

void EditorStageSplitter::animateTo(bool emphasised) {
    double target = emphasised ? 1 : 0;
    if (animation_->endValue().toDouble() == target &&
        animation_->state() == QAbstractAnimation::Running) {
        return;
    }
    animation_->stop();
    animation_->setStartValue(emphasis_);
    animation_->setEndValue(target);
    animation_->start();
    // The resize cursor shows exactly while hovered or dragged (the widget's own cursor
    // is in force while the pointer is over it or the drag holds the pointer).
    if (emphasised) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

void EditorStageSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double width = 34 + 10 * emphasis_;
    QColor fill;
    if (dragging_) {
        fill = palette().color(QPalette::Highlight);
    } else {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.2 + 0.18 * emphasis_);
    }
    QRectF capsule((this->width() - width) / 2, (height() - 4) / 2.0, width, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, 2, 2);
}

void EditorStageSplitter::enterEvent(QEnterEvent*) {
    hovering_ = true;
    animateTo(true);
}

void EditorStageSplitter::leaveEvent(QEvent*) {
    hovering_ = false;
    animateTo(dragging_);
}

void EditorStageSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressY_ = event->globalPosition().y();
    }
}

void EditorStageSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    double translation = event->globalPosition().y() - pressY_;
    if (!dragging_) {
        if (std::abs(translation) < 1) {
            return;
        }
        dragging_ = true;
        animateTo(true);
        emit dragBegan();
    }
    emit dragged(translation);
}

void EditorStageSplitter::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = false;
    endDrag();
}

void EditorStageSplitter::mouseDoubleClickEvent(QMouseEvent*) {
    emit resetRequested();
}

void EditorStageSplitter::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pressed_ = false;
    hovering_ = false;
    endDrag();
    animateTo(false);
}

void EditorStageSplitter::endDrag() {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    animateTo(hovering_);
    update();
    emit dragEnded();
}

}  // namespace vm
