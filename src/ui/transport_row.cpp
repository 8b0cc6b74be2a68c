#include "ui/transport_row.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "ui/time_text.h"

namespace vm {

namespace {

constexpr int kScrubberSteps = 1000;  // slider units per second

QPainterPath glyphPath(Glyph glyph, double s) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::play:
            path.moveTo(0.18 * s, 0.05 * s);
            path.lineTo(0.92 * s, 0.5 * s);
            path.lineTo(0.18 * s, 0.95 * s);
            path.closeSubpath();
            break;
        case Glyph::pause:
            path.addRoundedRect(QRectF(0.14 * s, 0.06 * s, 0.26 * s, 0.88 * s), 0.05 * s, 0.05 * s);
            path.addRoundedRect(QRectF(0.6 * s, 0.06 * s, 0.26 * s, 0.88 * s), 0.05 * s, 0.05 * s);
            break;
        case Glyph::enterFullscreen:
        case Glyph::exitFullscreen: {
            // Two diagonal arrows: outwards to enter, inwards to leave.
            bool out = glyph == Glyph::enterFullscreen;
            auto arrow = [&](QPointF tip, QPointF tail, double dx, double dy) {
                path.moveTo(tail);
                path.lineTo(tip);
                path.moveTo(tip + QPointF(dx * 0.38 * s, 0));
                path.lineTo(tip);
                path.lineTo(tip + QPointF(0, dy * 0.38 * s));
            };
            QPointF a(0.08 * s, 0.08 * s), b(0.44 * s, 0.44 * s);
            QPointF c(0.92 * s, 0.92 * s), d(0.56 * s, 0.56 * s);
            if (out) {
                arrow(a, b, 1, 1);
                arrow(c, d, -1, -1);
            } else {
                arrow(b, a, -1, -1);
                arrow(d, c, 1, 1);
            }
            break;
        }
    }
    return path;
}

QFont monospacedFont(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

}  // namespace

GlyphButton::GlyphButton(Glyph glyph, int side, double glyphSize, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), side_(side), glyphSize_(glyphSize) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void GlyphButton::setGlyph(Glyph glyph) {
    if (glyph_ != glyph) {
        glyph_ = glyph;
        update();
    }
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(foregroundRole());
    if (!isEnabled()) {
        color.setAlphaF(0.3);
    } else if (isDown()) {
        color.setAlphaF(color.alphaF() * 0.6);
    }
    painter.translate((width() - glyphSize_) / 2, (height() - glyphSize_) / 2);
    QPainterPath path = glyphPath(glyph_, glyphSize_);
    if (glyph_ == Glyph::play || glyph_ == Glyph::pause) {
        painter.fillPath(path, color);
    } else {
        painter.strokePath(path, QPen(color, std::max(1.5, glyphSize_ * 0.13), Qt::SolidLine,
                                      Qt::RoundCap, Qt::RoundJoin));
    }
}

TransportRow::TransportRow(Look look, QWidget* parent) : QWidget(parent), look_(look) {
    bool fullscreen = look == Look::fullscreen;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(fullscreen ? 14 : 12);
    play_ = fullscreen ? new GlyphButton(Glyph::play, 28, 16, this)
                       : new GlyphButton(Glyph::play, 28, 15, this);
    time_ = new QLabel(this);
    total_ = new QLabel(this);
    for (QLabel* label : {time_, total_}) {
        label->setFont(monospacedFont(fullscreen ? 11 : 9));
        QPalette palette = label->palette();
        QColor secondary = palette.color(QPalette::WindowText);
        secondary.setAlphaF(fullscreen ? 0.7 : 0.55);
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
    scrubber_ = new QSlider(Qt::Horizontal, this);
    scrubber_->setRange(0, static_cast<int>(0.1 * kScrubberSteps));
    button_ = fullscreen ? new GlyphButton(Glyph::exitFullscreen, 28, 14, this)
                         : new GlyphButton(Glyph::enterFullscreen, 24, 12, this);
    if (fullscreen) {
        button_->setToolTip("Exit full screen (Esc)");
        button_->setAccessibleName("Exit full screen");
    } else {
        button_->setToolTip("Full-screen preview (F)");
        button_->setAccessibleName("Full-screen preview");
        QPalette palette = button_->palette();
        QColor secondary = palette.color(QPalette::WindowText);
        secondary.setAlphaF(0.55);
        palette.setColor(QPalette::ButtonText, secondary);
        button_->setPalette(palette);
    }
    play_->setForegroundRole(QPalette::WindowText);
    button_->setForegroundRole(fullscreen ? QPalette::WindowText : QPalette::ButtonText);
    row->addWidget(play_);
    row->addWidget(time_);
    row->addWidget(scrubber_, 1);
    row->addWidget(total_);
    row->addWidget(button_);

    connect(play_, &QAbstractButton::clicked, this, &TransportRow::togglePlayback);
    connect(button_, &QAbstractButton::clicked, this, &TransportRow::buttonClicked);
    connect(scrubber_, &QSlider::sliderPressed, this, [this] { emit scrubbingChanged(true); });
    connect(scrubber_, &QSlider::sliderMoved, this, [this](int value) {
        emit seekRequested(static_cast<double>(value) / kScrubberSteps, false);
    });
    connect(scrubber_, &QSlider::sliderReleased, this, [this] {
        emit scrubbingChanged(false);
        emit seekRequested(state_.currentTime, true);
    });
    setState({});
}

void TransportRow::setState(const TransportState& state) {
    bool playChanged = state.isPlaying != state_.isPlaying;
    state_ = state;
    if (playChanged || play_->toolTip().isEmpty()) {
        play_->setGlyph(state.isPlaying ? Glyph::pause : Glyph::play);
        play_->setToolTip(state.isPlaying ? "Pause (Space)" : "Play (Space)");
        play_->setAccessibleName(state.isPlaying ? "Pause" : "Play");
    }
    time_->setText(QString::fromStdString(timeString(state.currentTime)));
    total_->setText(QString::fromStdString(timeString(state.outputDuration)));
    double upper = state.outputDuration > 0.1 ? state.outputDuration : 0.1;
    scrubber_->setMaximum(static_cast<int>(std::lround(upper * kScrubberSteps)));
    if (!scrubber_->isSliderDown()) {
        double t = std::isfinite(state.currentTime) ? std::clamp(state.currentTime, 0.0, upper) : 0;
        scrubber_->setValue(static_cast<int>(std::lround(t * kScrubberSteps)));
    }
    scrubber_->setEnabled(state.scrubEnabled);
    if (look_ == Look::editor) {
        button_->setEnabled(state.canPresentFullscreen);
    }
}

}  // namespace vm
