#include "ui/editor/inspector/text_pickers.h"

#include <QColorDialog>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/edit_session.h"
#include "image/pixels.h"
#include "models/rgb_color.h"
#include "render/text_card_layout.h"
#include "render/text_cards.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/kit/continuous_slider.h"

namespace vm {

namespace {

constexpr double kHold = 0.8;          // seconds the settled sample stays before it loops
constexpr double kSampleFactor = 0.2;  // the tile's share of the video's distances and blur

QFont sizedFont(const QFont& base, double factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), 0.88, QFont::DemiBold));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QColor primary(const QWidget& widget, double alpha) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(float(alpha));
    return color;
}

const TextSegment* findText(const ComposeSettings& settings, const Uuid& id) {
    auto it = std::find_if(settings.textSegments.begin(), settings.textSegments.end(),
                           [&](const TextSegment& t) { return t.id == id; });
    return it == settings.textSegments.end() ? nullptr : &*it;
}

QColor colorOf(const std::optional<std::string>& hex, QColor fallback) {
    std::optional<RgbColor> rgb = hex ? RgbColor::fromHex(*hex) : std::nullopt;
    return rgb ? QColor::fromRgbF(float(rgb->red), float(rgb->green), float(rgb->blue)) : fallback;
}

std::string hexOf(const QColor& color) {
    QColor srgb = color.toRgb();
    return RgbColor{srgb.redF(), srgb.greenF(), srgb.blueF()}.hexString();
}

// The "Aa" sample with its first `shown` characters visible, the rest taking their room.
QImage sampleText(const QFont& font, const QColor& color, int shown, double dpr) {
    const QString text = QStringLiteral("Aa");
    QFontMetricsF metrics(font);
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 2, 26);
    QImage image = image::makeColorImage(int(std::ceil(size.width() * dpr)),
                                         int(std::ceil(size.height() * dpr)));
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    const double baseline = (size.height() + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(1, baseline), text.left(shown));
    return image;
}

}  // namespace

double animationPreviewLength(TextAnimation animation) {
    return textTiming(animation, 1e9, 2).intro;
}

TextAnimationFrame animationTileFrame(TextAnimation animation, std::optional<double> elapsed) {
    const double d = animationPreviewLength(animation);
    if (!elapsed || d <= 0)
        return {};
    const double t = std::fmod(std::max(*elapsed, 0.0), d + kHold);
    return animationFrame(animation, t / d);
}

// --- Animation tiles

AnimationTile::AnimationTile(TextAnimation animation, QWidget* parent)
    : PickerTile(parent), animation_(animation) {
    setText(QString::fromLatin1(label(animation)));
    setAttribute(Qt::WA_Hover);
    redraw_.setInterval(16);
    connect(&redraw_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TextAnimationFrame AnimationTile::currentFrame() const {
    return animationTileFrame(
        animation_, redraw_.isActive() ? std::optional<double>(playingSince_.elapsed() / 1000.0)
                                       : std::nullopt);
}

QSize AnimationTile::sizeHint() const {
    return {74, 50 + 5 + QFontMetrics(sizedFont(font(), 0.8, QFont::DemiBold)).height()};
}

void AnimationTile::hoverChanged() {
    if (isHovered()) {
        playingSince_.start();
        if (animation_ != TextAnimation::none)
            redraw_.start();
    } else {
        redraw_.stop();
    }
}

void AnimationTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 74, 50);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 8, 8);
    painter.fillPath(rounded, primary(*this, isSelected() ? 0.12 : 0.06));

    // The sample goes through the same steps as a card in the video, scaled to the tile.
    const TextAnimationFrame frame = currentFrame();
    const double dpr = devicePixelRatioF();
    QFont font = sizedFont(this->font(), 1, QFont::Bold);
    font.setPixelSize(20);
    const QImage sample = sampleText(font, primary(*this, 1), typedCharacters(2, frame.typed), dpr);
    const AnimatedCard card = TextCards::animate(sample, frame, kSampleFactor * dpr);
    if (card.opacity > 0) {
        painter.save();
        painter.setClipPath(rounded);
        painter.setOpacity(std::min(card.opacity, 1.0));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF topLeft = box.center() - QPointF(sample.width(), sample.height()) / (2 * dpr);
        // The card's transform is in image pixels: draw in those, then place in points.
        painter.translate(topLeft);
        painter.scale(1 / dpr, 1 / dpr);
        painter.setTransform(card.transform, true);
        QImage pixels = card.image;
        pixels.setDevicePixelRatio(1);
        painter.drawImage(card.offset, pixels);
        painter.restore();
    }
    if (isSelected()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }
    painter.setPen(isSelected() ? primary(*this, 1) : palette().color(QPalette::PlaceholderText));
    painter.setFont(sizedFont(this->font(), 0.8, isSelected() ? QFont::DemiBold : QFont::Normal));
    painter.drawText(QRectF(0, 55, width(), height() - 55), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

TextAnimationPicker::TextAnimationPicker(std::function<void(TextAnimation)> onPick, QWidget* parent)
    : EnumTilePicker(
          QStringLiteral("Entrance"),
          {.columns = 4, .spacing = 8, .margin = 14, .headingSpacing = 10, .quietHeading = true},
          std::move(onPick), parent) {
    auto* note = new QLabel(QStringLiteral("The text leaves with a short fade."), this);
    note->setFont(sizedFont(note->font(), 0.8, QFont::Normal));
    note->setForegroundRole(QPalette::PlaceholderText);
    column()->addWidget(note);
}

// --- Position

namespace {

class AnchorCell : public QAbstractButton {
  public:
    AnchorCell(TextAnchor anchor, QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFixedSize(34, 24);
        setCursor(Qt::PointingHandCursor);
        for (const auto& [value, name] : json::EnumTable<TextAnchor>::kEntries) {
            if (value == anchor)
                setToolTip(QString::fromLatin1(name));
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : primary(*this, 0.1));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        painter.setBrush(isChecked() ? QColor(Qt::white) : primary(*this, 0.45));
        painter.drawEllipse(QRectF(rect()).center(), 2.5, 2.5);
    }
};

// The grid's ground: the primary colour at 0.05 in a rounded rectangle.
class GridGround : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary(*this, 0.05));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}  // namespace

TextPositionPicker::TextPositionPicker(EditSession& edits, std::function<void()> onPicked,
                                       QWidget* parent)
    : QWidget(parent), edits_(edits), onPicked_(std::move(onPicked)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(heading(QStringLiteral("Position"), this), 0, Qt::AlignHCenter);
    auto* ground = new GridGround(this);
    auto* grid = new QGridLayout(ground);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(5);
    int i = 0;
    for (const auto& [anchor, name] : json::EnumTable<TextAnchor>::kEntries) {
        auto* cell = new AnchorCell(anchor, ground);
        connect(cell, &QAbstractButton::clicked, this, [this, anchor = anchor] {
            edits_.setTextAnchor(id_, anchor);
            refresh();
            if (onPicked_)
                onPicked_();
        });
        grid->addWidget(cell, i / 3, i % 3);
        cells_.push_back(cell);
        ++i;
    }
    column->addWidget(ground, 0, Qt::AlignHCenter);
}

void TextPositionPicker::setSegment(const Uuid& id) {
    id_ = id;
    refresh();
}

void TextPositionPicker::refresh() {
    const TextSegment* text = findText(edits_.settings(), id_);
    std::size_t i = 0;
    for (const auto& [anchor, name] : json::EnumTable<TextAnchor>::kEntries)
        cells_[i++]->setChecked(text && text->effectiveAnchor() == anchor);
}

QAbstractButton* TextPositionPicker::cell(TextAnchor anchor) const {
    return cells_[static_cast<std::size_t>(anchor)];
}

// --- Style

ColorWell::ColorWell(const QString& label, QWidget* parent)
    : QAbstractButton(parent), label_(label) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        auto* dialog = new QColorDialog(color_, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(label_);
        connect(dialog, &QColorDialog::colorSelected, this, &ColorWell::picked);
        dialog->open();
    });
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ColorWell::sizeHint() const {
    return {fontMetrics().horizontalAdvance(label_) + 40, 24};
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, 0, width() - 34, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label_);
    const QRectF swatch(width() - 30, (height() - 18) / 2.0, 30, 18);
    painter.setPen(QPen(primary(*this, 0.25), 1));
    painter.setBrush(color_);
    painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

TextStylePicker::TextStylePicker(EditSession& edits, QWidget* parent)
    : QWidget(parent), edits_(edits) {
    setFixedWidth(250);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("Style"), this));
    auto sliderRow = [&](const QString& title, double lo, double hi, ContinuousSlider*& slider,
                         QLabel*& value) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new QLabel(title, this));
        slider = new ContinuousSlider(lo, hi, this);
        row->addWidget(slider, 1);
        value = new QLabel(this);
        value->setFixedWidth(38);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(sizedFont(value->font(), 0.88, QFont::Normal));
        value->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(value);
        column->addLayout(row);
        connect(slider, &ContinuousSlider::interactionStarted, this,
                [this] { drag_ = std::make_unique<EditGesture>(edits_); });
        connect(slider, &ContinuousSlider::interactionEnded, this, [this] {
            drag_.reset();
            refresh();
        });
    };
    sliderRow(QStringLiteral("Size"), TextSegment::kMinScale, TextSegment::kMaxScale, size_,
              sizeValue_);
    connect(size_, &ContinuousSlider::moved, this, [this](double v) {
        edits_.setTextScale(id_, v);
        sizeValue_->setText(QString::fromStdString(percentText(v)));
    });
    textColor_ = new ColorWell(QStringLiteral("Text color"), this);
    connect(textColor_, &ColorWell::picked, this,
            [this](const QColor& color) { edits_.setTextColor(id_, hexOf(color)); });
    column->addWidget(textColor_);
    background_ = new ColorWell(QStringLiteral("Background"), this);
    connect(background_, &ColorWell::picked, this,
            [this](const QColor& color) { edits_.setTextBackgroundColor(id_, hexOf(color)); });
    column->addWidget(background_);
    sliderRow(QStringLiteral("Opacity"), 0, 1, opacity_, opacityValue_);
    connect(opacity_, &ContinuousSlider::moved, this, [this](double v) {
        edits_.setTextBackgroundOpacity(id_, v);
        opacityValue_->setText(QString::fromStdString(percentText(v)));
    });
    auto* reset = new QPushButton(QStringLiteral("Reset style"), this);
    reset->setFont(sizedFont(reset->font(), 0.88, QFont::Normal));
    connect(reset, &QPushButton::clicked, this, [this] { edits_.resetTextLook(id_); });
    reset_ = reset;
    column->addWidget(reset, 0, Qt::AlignLeft);
    connect(&edits_, &EditSession::changed, this, &TextStylePicker::refresh);
}

void TextStylePicker::setSegment(const Uuid& id) {
    id_ = id;
    refresh();
}

void TextStylePicker::refresh() {
    const TextSegment* text = findText(edits_.settings(), id_);
    const TextSegment fallback;
    const TextSegment& t = text ? *text : fallback;
    const double scale = t.effectiveScale();
    const double opacity = t.effectiveBgOpacity();
    size_->showValue(scale);
    opacity_->showValue(opacity);
    sizeValue_->setText(QString::fromStdString(percentText(scale)));
    opacityValue_->setText(QString::fromStdString(percentText(opacity)));
    textColor_->setColor(colorOf(t.textColorHex, Qt::white));
    background_->setColor(colorOf(t.bgColorHex, Qt::black));
}

QString TextStylePicker::sizeText() const {
    return sizeValue_->text();
}

QString TextStylePicker::opacityText() const {
    return opacityValue_->text();
}

}  // namespace vm
