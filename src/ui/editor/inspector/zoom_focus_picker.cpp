#include "ui/editor/inspector/zoom_focus_picker.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/settings_group.h"

namespace vm {

namespace {

constexpr int kFooterGap = 6;

}  // namespace

ZoomFocusPicker::ZoomFocusPicker(Callbacks callbacks, QWidget* parent)
    : QWidget(parent),
      callbacks_(std::move(callbacks)),
      hint_(captionLabel({}, true, this)),
      reset_(new QPushButton(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (callbacks_.onReset) {
            callbacks_.onReset();
        }
    });
    setState({});
}

void ZoomFocusPicker::setState(State state) {
    state_ = std::move(state);
    hint_->setText(hintText());
    reset_->setVisible(state_.target.has_value());
    reset_->setText(state_.followsCursor ? QStringLiteral("Auto") : QStringLiteral("Center"));
    reset_->setToolTip(state_.followsCursor ? QStringLiteral("Follow the cursor again")
                                            : QStringLiteral("Recentre the zoom"));
    placeFooter();
    updateGeometry();
    update();
}

QString ZoomFocusPicker::hintText() const {
    if (state_.target) {
        return QStringLiteral("Drag to move the zoom focus");
    }
    return state_.followsCursor ? QStringLiteral("Follows the cursor — drag to pin a spot")
                                : QStringLiteral("Drag to choose where it zooms in");
}

double ZoomFocusPicker::effectiveScale() const {
    return state_.scale >= 1.01 ? state_.scale : 1.01;
}

QPointF ZoomFocusPicker::clamped(QPointF point) const {
    double s = effectiveScale();
    double lo = 0.5 / s;
    double hi = 1 - 0.5 / s;
    return {std::min(std::max(lo, point.x()), hi), std::min(std::max(lo, point.y()), hi)};
}

QPointF ZoomFocusPicker::center() const {
    return clamped(state_.target.value_or(QPointF(0.5, 0.5)));
}

QRect ZoomFocusPicker::pictureRect() const {
    double aspect = state_.aspect > 0 ? state_.aspect : 16.0 / 9.0;
    return QRect(0, 0, width(), static_cast<int>(std::lround(width() / aspect)));
}

int ZoomFocusPicker::footerHeight() const {
    int available =
        std::max(40, width() - (reset_->isVisible() ? reset_->sizeHint().width() + 10 : 0) - 22);
    int text = hint_->heightForWidth(available);
    return std::max({text, reset_->isVisible() ? reset_->sizeHint().height() : 0, 14});
}

int ZoomFocusPicker::heightForWidth(int width) const {
    double aspect = state_.aspect > 0 ? state_.aspect : 16.0 / 9.0;
    return static_cast<int>(std::lround(width / aspect)) + kFooterGap + footerHeight();
}

QSize ZoomFocusPicker::sizeHint() const {
    return {kPanelContentWidth, heightForWidth(kPanelContentWidth)};
}

void ZoomFocusPicker::placeFooter() {
    int top = pictureRect().bottom() + 1 + kFooterGap;
    int buttonWidth = reset_->isVisible() ? reset_->sizeHint().width() : 0;
    int textWidth = std::max(40, width() - 18 - (buttonWidth ? buttonWidth + 4 : 0));
    int height = footerHeight();
    hint_->setGeometry(18, top, textWidth, height);
    if (buttonWidth) {
        reset_->setGeometry(width() - buttonWidth, top + (height - reset_->sizeHint().height()) / 2,
                            buttonWidth, reset_->sizeHint().height());
    }
}

void ZoomFocusPicker::resizeEvent(QResizeEvent*) {
    placeFooter();
}

void ZoomFocusPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF picture = pictureRect();
    QPainterPath clip;
    clip.addRoundedRect(picture, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(picture, QColor::fromRgbF(0, 0, 0, 0.32f));
    if (state_.image.isNull()) {
        painter.fillRect(picture, QColor::fromRgbF(0, 0, 0, 0.3f));
    } else {
        painter.drawImage(picture, state_.image);
    }
    double s = effectiveScale();
    QPointF middle(center().x() * picture.width(), center().y() * picture.height());
    QRectF window(0, 0, picture.width() / s, picture.height() / s);
    window.moveCenter(middle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.2f));
    painter.drawRoundedRect(window.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.1f));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRoundedRect(window.adjusted(1, 1, -1, -1), 4, 4);
    QRectF dot(0, 0, 12, 12);
    dot.moveCenter(middle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3f));
    painter.drawEllipse(dot.adjusted(-1, -1, 1, 1));
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    painter.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The footer's "scope" symbol: a ring with a centre dot.
    QRectF scope(2, hint_->y() + 2, 10, 10);
    painter.setPen(QPen(secondaryLabel(palette()), 1.2));
    painter.drawEllipse(scope);
    painter.setPen(Qt::NoPen);
    painter.setBrush(secondaryLabel(palette()));
    painter.drawEllipse(scope.center(), 1.5, 1.5);
}

void ZoomFocusPicker::report(QPointF position) {
    QRect picture = pictureRect();
    double w = picture.width();
    double h = picture.height();
    QPointF normalized(w >= 1 ? position.x() / w : position.x(),
                       h >= 1 ? position.y() / h : position.y());
    if (callbacks_.onChange) {
        callbacks_.onChange(clamped(normalized));
    }
}

void ZoomFocusPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pictureRect().contains(event->position().toPoint())) {
        return;
    }
    dragging_ = true;
    if (callbacks_.onBegin) {
        callbacks_.onBegin();
    }
    report(event->position());
}

void ZoomFocusPicker::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        report(event->position());
    }
}

void ZoomFocusPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    dragging_ = false;
    if (callbacks_.onCommit) {
        callbacks_.onCommit();
    }
}

}  // namespace vm
