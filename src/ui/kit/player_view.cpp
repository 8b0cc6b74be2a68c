#include "ui/kit/player_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "media/player/player.h"

namespace vm {

PlayerView::PlayerView(media::Player* player, QWidget* parent) : QWidget(parent), player_(player) {
    // Every pixel is painted each time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (player) {
        connect(player, &media::Player::frameShown, this,
                [this](const QImage& frame, double) { setFrame(frame); });
        setFrame(player->currentFrame());
    }
}

PlayerView::~PlayerView() {
    if (player_) {
        player_->setDisplaySize(this, {});
    }
}

void PlayerView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

QRect PlayerView::videoRect() const {
    if (frame_.width() <= 1 || frame_.height() <= 1) {
        return rect();
    }
    QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

std::optional<QRect> PlayerView::videoFrameOnScreen() const {
    if (!isVisible()) {
        return std::nullopt;
    }
    QRect local = videoRect();
    return QRect(mapToGlobal(local.topLeft()), local.size());
}

void PlayerView::setFrameStyle(double radius, QColor surround, QColor border) {
    radius_ = radius;
    surround_ = surround;
    border_ = border;
    update();
}

void PlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!frame_.isNull()) {
        paintFrame(painter);
    }
    if (radius_ > 0) {
        // The corners are painted over the frame rather than the frame clipped: a clip
        // path would cost a mask over every pixel of every frame.
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF bounds(rect());
        QPainterPath rounded;
        rounded.addRoundedRect(bounds, radius_, radius_);
        QPainterPath corners;
        corners.addRect(bounds);
        painter.fillPath(corners.subtracted(rounded), surround_);
        painter.setPen(QPen(border_, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5,
                                radius_ - 0.5);
    }
}

void PlayerView::paintFrame(QPainter& painter) {
    QRect target = videoRect();
    // Frames normally arrive at the size shown (the player scales them on its render
    // thread); only a frame made before a resize is scaled here, once.
    if (frame_.size() != target.size() * devicePixelRatioF()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(target, frame_);
}

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tellDisplaySize();
}

void PlayerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tellDisplaySize();
}

void PlayerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (player_) {
        player_->setDisplaySize(this, {});
    }
}

void PlayerView::tellDisplaySize() {
    if (player_ && isVisible()) {
        player_->setDisplaySize(this, size() * devicePixelRatioF());
    }
}

}  // namespace vm
