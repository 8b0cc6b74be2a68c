#include "ui/kit/inspector_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/panel_style.h"
#include "ui/kit/symbols.h"

namespace vm {

InspectorButton::InspectorButton(double hoverScale, int hoverMilliseconds, QWidget* parent)
    : QAbstractButton(parent), hoverScale_(hoverScale), growth_(new QVariantAnimation(this)) {
    growth_->setDuration(hoverMilliseconds);
    growth_->setEasingCurve(QEasingCurve::OutCubic);
    connect(growth_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownScale_ = value.toDouble();
        update();
    });
}

void InspectorButton::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void InspectorButton::beginPainting(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    if (shownScale_ != 1) {
        QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(shownScale_, shownScale_);
        painter.translate(-centre);
    }
}

void InspectorButton::growTo(double scale) {
    // A pointer that leaves before the growth ends shrinks from where the growth stands.
    growth_->stop();
    if (shownScale_ == scale)
        return;
    growth_->setStartValue(shownScale_);
    growth_->setEndValue(scale);
    growth_->start();
}

void InspectorButton::enterEvent(QEnterEvent*) {
    growTo(hoverScale_);
}

void InspectorButton::leaveEvent(QEvent*) {
    growTo(1);
}

PillButton::PillButton(const QString& name, const QString& subtitle, QWidget* parent)
    : InspectorButton(1, 0, parent), subtitle_(subtitle) {
    setText(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(subtitle.isEmpty() ? QString() : name + QStringLiteral(" — ") + subtitle);
}

QSize PillButton::sizeHint() const {
    QFont caption = captionFont(font(), false);
    int height = QFontMetrics(caption).height() + (subtitle_.isEmpty() ? 10 : 14);
    if (!subtitle_.isEmpty()) {
        height += QFontMetrics(sized(font(), 7, QFont::Normal)).height();
    }
    return {QFontMetrics(caption).horizontalAdvance(text()) + 16, height};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    beginPainting(painter);
    QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor text = palette().color(QPalette::WindowText);
    painter.setBrush(isSelected() ? withAlpha(accent(palette()), 0.18) : withAlpha(text, 0.06));
    painter.setPen(isSelected() ? QPen(accent(palette()), 1.5) : Qt::NoPen);
    painter.drawRoundedRect(box, 8, 8);
    QFont caption =
        sized(captionFont(font(), false), captionFont(font(), false).pointSizeF(), QFont::DemiBold);
    painter.setPen(text);
    painter.setFont(caption);
    if (subtitle_.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        return;
    }
    QFont small = sized(font(), 7, QFont::Normal);
    int nameHeight = QFontMetrics(caption).height();
    int total = nameHeight + 1 + QFontMetrics(small).height();
    int top = (height() - total) / 2;
    painter.drawText(QRect(0, top, width(), nameHeight), Qt::AlignCenter, this->text());
    painter.setFont(small);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(QRect(0, top + nameHeight + 1, width(), total - nameHeight - 1),
                     Qt::AlignCenter, subtitle_);
}

SwatchButton::SwatchButton(const QString& help, Fill fill, QWidget* parent)
    : InspectorButton(1.05, 120, parent), fill_(std::move(fill)) {
    setToolTip(help);
    setAccessibleName(help);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
}

QSize SwatchButton::sizeHint() const {
    return {52, 44};
}

void SwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    beginPainting(painter);
    QRectF ring = QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25);
    QRectF inside = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 46));
    painter.drawRoundedRect(inside.translated(0, 1), 8, 8);
    painter.save();
    painter.setClipPath(rounded(inside, 8));
    fill_(painter, inside);
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawRoundedRect(inside.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (isSelected()) {
        painter.setPen(QPen(accent(palette()), 2.5));
        painter.drawRoundedRect(ring, 10, 10);
    }
}

StyleCard::StyleCard(const QString& name, std::vector<Rgb> colors, QWidget* parent)
    : InspectorButton(1.03, 250, parent), colors_(std::move(colors)) {
    setText(name);
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StyleCard::sizeHint() const {
    return {68, 44 + 5 + QFontMetrics(captionFont(font(), true)).height()};
}

void StyleCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    beginPainting(painter);
    QRectF preview(0.5, 0.5, width() - 1, 44);
    fillDiagonal(painter, preview, colors_, 7);
    QRectF window(preview.center().x() - 17, preview.center().y() - 10.5, 34, 21);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 77));
    painter.drawRoundedRect(window.translated(0, 1).adjusted(-1, -1, 1, 1), 3, 3);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
    painter.drawRoundedRect(window, 3, 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
    painter.drawRoundedRect(preview.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    QFont caption = captionFont(font(), true);
    caption.setWeight(QFont::Medium);
    painter.setFont(caption);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(QRectF(0, 49, width(), height() - 49), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setMinimumHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent(palette());
    if (isDown()) {
        fill = fill.darker(115);
    }
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    painter.fillPath(rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7), fill);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    QColor ink = palette().color(QPalette::HighlightedText);
    constexpr double kGlyph = 14;
    constexpr double kGap = 6;
    double textWidth = QFontMetrics(bold).horizontalAdvance(text());
    double left = (width() - kGlyph - kGap - textWidth) / 2;
    drawSymbol(painter, "square.and.arrow.up",
               QRectF(left, (height() - kGlyph) / 2.0, kGlyph, kGlyph), ink);
    painter.setPen(ink);
    painter.drawText(QRectF(left + kGlyph + kGap, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

void fillDiagonal(QPainter& painter, const QRectF& rect, const std::vector<Rgb>& colors,
                  double radius) {
    std::vector<Rgb> stops = colors;
    if (stops.size() < 2) {
        stops.insert(stops.end(), colors.begin(), colors.end());
    }
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        gradient.setColorAt(
            static_cast<double>(i) / static_cast<double>(stops.size() - 1),
            QColor::fromRgbF(static_cast<float>(stops[i].r), static_cast<float>(stops[i].g),
                             static_cast<float>(stops[i].b)));
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(stops.empty() ? QBrush(Qt::NoBrush) : QBrush(gradient));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

}  // namespace vm
