#include "ui/kit/spinner.h"

#include <QPainter>
#include <QTime>
#include <QTimer>

namespace vm {

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void Spinner::paint(QPainter& painter, const QRectF& box, const QColor& ink, int angle) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = ink;
    color.setAlphaF(0.7f);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(box.adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
    painter.restore();
}

int Spinner::currentAngle() {
    return QTime::currentTime().msecsSinceStartOfDay() / kStepMs * kStepDegrees % 360;
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), palette().color(QPalette::WindowText), angle_);
}

}  // namespace vm
