#include "ui/kit/inspector_button.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr int kSliderSteps = 10000;

QColor accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QFont sized(QFont font, double points, QFont::Weight weight) {
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// The caption text styles, relative to the desktop's UI font.
QFont captionFont(const QFont& base, bool small) {
    return sized(base, base.pointSizeF() * (small ? 0.8 : 0.88), QFont::Normal);
}

}  // namespace

SettingsGroup::SettingsGroup(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(14, 14, 14, 14);
    rows_->setSpacing(8);
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect(), 12), isDarkAppearance(palette())
                                              ? QColor::fromRgbF(0.171f, 0.171f, 0.192f)
                                              : QColor(Qt::white));
}

SectionHeader::SectionHeader(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), title_(title), icon_(icon) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->addStretch();
    setMinimumHeight(22);
    setAccessibleName(title);
}

void SectionHeader::addTrailing(QWidget* widget) {
    static_cast<QHBoxLayout*>(layout())->addWidget(widget);
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double middle = (height() - 2) / 2.0;
    drawSymbol(painter, icon_.toStdString(), QRectF(0, middle - 7, 14, 14), accent(palette()));
    QFont font = sized(this->font(), 8.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    painter.setFont(font);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(QRectF(23, 0, width() - 23, height() - 2), Qt::AlignVCenter | Qt::AlignLeft,
                     title_.toUpper());
}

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

SegmentedPicker::SegmentedPicker(const QString& label, const QStringList& items, QWidget* parent)
    : QWidget(parent), label_(label), items_(items) {
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Before anything makes the picker's accessible interface, which is made once.
    installPaintedItemsAccessibility();
    setAccessibleName(label);
}

void SegmentedPicker::setCurrent(int index) {
    if (current_ != index) {
        current_ = index;
        update();
    }
}

QSize SegmentedPicker::sizeHint() const {
    int widest = 0;
    for (const QString& item : items_)
        widest = std::max(widest, fontMetrics().horizontalAdvance(item));
    return {track().left() + int(items_.size()) * (widest + 24), 24};
}

QRect SegmentedPicker::track() const {
    // A picker whose label stands elsewhere (a form's row, or none at all) starts at its edge.
    int labelWidth = label_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(label_) + 8;
    return QRect(labelWidth, 1, width() - labelWidth, height() - 2);
}

QRect SegmentedPicker::segmentRect(int index) const {
    QRect box = track();
    int count = static_cast<int>(items_.size());
    int left = box.left() + box.width() * index / count;
    int right = box.left() + box.width() * (index + 1) / count;
    return QRect(left, box.top(), right - left, box.height());
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    QColor text = palette().color(QPalette::WindowText);
    painter.setPen(text);
    painter.drawText(QRect(0, 0, track().left(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     label_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(text, 0.08));
    painter.drawRoundedRect(track(), 6, 6);
    bool dark = isDarkAppearance(palette());
    for (int i = 0; i < items_.size(); ++i) {
        QRectF segment = QRectF(segmentRect(i)).adjusted(2, 2, -2, -2);
        if (i == current_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? QColor(99, 99, 104) : QColor(Qt::white));
            painter.drawRoundedRect(segment, 5, 5);
        }
        painter.setPen(text);
        painter.drawText(segment, Qt::AlignCenter, items_[i]);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < items_.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            emit chosen(i);
            return;
        }
    }
}

MenuPicker::MenuPicker(const QString& label, const QStringList& items, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(label, this));
    combo_->addItems(items);
    combo_->setCurrentIndex(-1);
    layout->addWidget(combo_, 1);
    setAccessibleName(label);
    connect(combo_, &QComboBox::activated, this, &MenuPicker::chosen);
}

void MenuPicker::setCurrent(int index) {
    QSignalBlocker block(combo_);
    combo_->setCurrentIndex(index);
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        setToolTip(text);
        update();
    }
}

QSize MiddleElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {40, fontMetrics().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
}

QLabel* captionLabel(const QString& text, bool small, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(captionFont(label->font(), small));
    // The placeholder role is the label colour at the secondary emphasis in the editor's
    // palettes, and it follows a change of appearance where a set colour would not.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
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

QWidget* adaptiveGrid(const std::vector<QWidget*>& widgets, int minWidth, int spacing,
                      int rowSpacing) {
    auto* host = new QWidget;
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(rowSpacing);
    int columns = std::max(1, (kPanelContentWidth + spacing) / (minWidth + spacing));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        int index = static_cast<int>(i);
        grid->addWidget(widgets[i], index / columns, index % columns);
    }
    for (int column = 0; column < columns; ++column) {
        grid->setColumnStretch(column, 1);
    }
    return host;
}

}  // namespace vm

namespace vm {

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

}  // namespace vm
