#include "ui/kit/continuous_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr int kSliderSteps = 10000;

}  // namespace

ContinuousSlider::ContinuousSlider(double lo, double hi, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), lo_(lo), hi_(hi) {
    setRange(0, kSliderSteps);
    setMinimumWidth(60);
    setFocusPolicy(Qt::StrongFocus);
}

double ContinuousSlider::realValue() const {
    return lo_ + (hi_ - lo_) * value() / kSliderSteps;
}

void ContinuousSlider::showValue(double value) {
    if (dragging_) {
        return;
    }
    QSignalBlocker block(this);
    setValue(static_cast<int>(std::lround((value - lo_) / (hi_ - lo_) * kSliderSteps)));
}

void ContinuousSlider::moveTo(int x) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int span = std::max(1, width() - handle.width());
    int position = x - handle.width() / 2;
    setValue(QStyle::sliderValueFromPosition(0, kSliderSteps, position, span));
    emit moved(realValue());
}

void ContinuousSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    dragging_ = true;
    setSliderDown(true);
    emit interactionStarted();
    moveTo(event->position().toPoint().x());
}

void ContinuousSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        moveTo(event->position().toPoint().x());
    }
}

void ContinuousSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    dragging_ = false;
    setSliderDown(false);
    emit interactionEnded();
}

void ContinuousSlider::keyPressEvent(QKeyEvent* event) {
    int steps = 0;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down) {
        steps = -kSliderSteps / 100;
    } else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up) {
        steps = kSliderSteps / 100;
    }
    if (steps == 0 || dragging_) {
        QSlider::keyPressEvent(event);
        return;
    }
    step(steps);
}

void ContinuousSlider::wheelEvent(QWheelEvent* event) {
    // The inspector is a scrolling column of sliders: a wheel passing over one must scroll
    // the column, not move a value the user never picked.
    const QPoint delta = event->angleDelta();
    const int notches = (std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x()) / 120;
    if (!hasFocus() || dragging_ || notches == 0) {
        event->ignore();
        return;
    }
    step(notches * kSliderSteps / 100);
    event->accept();
}

void ContinuousSlider::step(int steps) {
    emit interactionStarted();
    setValue(value() + steps);
    emit moved(realValue());
    emit interactionEnded();
}

}  // namespace vm
