#include "ui/editor/stage/preview_stage.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "image/blur.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/layer_fade.h"
#include "ui/kit/player_view.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

// A layer that covers the stage and lets the pointer through to what lies below.
QWidget* passThroughLayer(QWidget* parent) {
    auto* layer = new QWidget(parent);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAttribute(Qt::WA_NoSystemBackground);
    return layer;
}

class ErrorPanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.85f));
    }
};

// The blurred still of the recording while its first preview is prepared.
class PreparingStill : public QWidget {
  public:
    explicit PreparingStill(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setImage(const QImage& image) {
        source_ = image;
        blurred_ = {};
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (source_.isNull()) {
            return;
        }
        QSize fitted = source_.size().scaled(size(), Qt::KeepAspectRatio);
        if (blurred_.size() != fitted) {
            blurred_ = source_.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image::gaussianBlur(blurred_, 3.5);  // edges repeat: an opaque blur
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), PreviewStage::kCornerRadius,
                            PreviewStage::kCornerRadius);
        painter.setClipPath(clip);
        QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
        painter.drawImage(target, blurred_);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.12f));
    }

  private:
    QImage source_;
    QImage blurred_;
};

class UpdatingBadge : public QWidget {
  public:
    explicit UpdatingBadge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(6);
        row->addWidget(new Spinner(this));
        auto* text = new QLabel("Updating preview…", this);
        QFont caption = text->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        text->setFont(caption);
        row->addWidget(text);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor material = palette().color(QPalette::Window);
        material.setAlphaF(0.72f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

}  // namespace

PreviewStage::PreviewStage(media::Player* player, QWidget* parent) : QWidget(parent) {
    player_ = new PlayerView(player, this);
    textLayer_ = passThroughLayer(this);
    blurLayer_ = passThroughLayer(this);

    errorPanel_ = new ErrorPanel(this);
    auto* column = new QVBoxLayout(errorPanel_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    column->addStretch();
    auto* warning = new SymbolView("exclamationmark.triangle", 40, errorPanel_);
    warning->setColor(QColor(255, 159, 10));
    warning->setFixedSize(44, 40);
    column->addWidget(warning, 0, Qt::AlignHCenter);
    auto* title = new QLabel("Can’t open this recording", errorPanel_);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title, 0, Qt::AlignHCenter);
    errorMessage_ = new QLabel(errorPanel_);
    errorMessage_->setWordWrap(true);
    errorMessage_->setAlignment(Qt::AlignHCenter);
    errorMessage_->setMaximumWidth(320);
    column->addWidget(errorMessage_, 0, Qt::AlignHCenter);
    auto* back = new QPushButton("Back to Library", errorPanel_);
    back->setDefault(true);
    connect(back, &QPushButton::clicked, this, &PreviewStage::backToLibrary);
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch();
    QPalette dark = errorPanel_->palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    errorPanel_->setPalette(dark);
    QPalette secondary = dark;
    secondary.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.6f));
    errorMessage_->setPalette(secondary);
    errorPanel_->hide();

    // The still and the badge come and go with a fade of 0.3 s.
    still_ = new PreparingStill(this);
    still_->setObjectName(QStringLiteral("preparingStill"));
    stillFade_ = new LayerFade(still_, 300);
    badge_ = new UpdatingBadge(this);
    badge_->setObjectName(QStringLiteral("updatingBadge"));
    badgeFade_ = new LayerFade(badge_, 300);
    narrationOverlay_ = passThroughLayer(this);
    changeEvent(nullptr);
}

void PreviewStage::setLoadError(const std::optional<QString>& message) {
    hasError_ = message.has_value();
    errorMessage_->setText(message.value_or(QString()));
    errorPanel_->setVisible(hasError_);
    updateStill();
}

void PreviewStage::setPreparing(bool preparing, bool hasPreview, const QImage& still) {
    preparing_ = preparing;
    hasPreview_ = hasPreview;
    if (still.cacheKey() != stillImage_.cacheKey()) {
        stillImage_ = still;
        static_cast<PreparingStill*>(still_)->setImage(still);
    }
    updateStill();
}

void PreviewStage::updateStill() {
    stillFade_->setShown(preparing_ && !hasPreview_ && !hasError_ && !stillImage_.isNull());
    badgeFade_->setShown(preparing_ && !hasError_);
    layoutLayers();
}

void PreviewStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void PreviewStage::changeEvent(QEvent* event) {
    if (event) {
        QWidget::changeEvent(event);
    }
    if (!event || event->type() == QEvent::PaletteChange) {
        bool dark = isDarkAppearance(palette());
        player_->setFrameStyle(kCornerRadius, editorSurface(dark), hairline(dark));
    }
}

void PreviewStage::layoutLayers() {
    for (QWidget* layer : {static_cast<QWidget*>(player_), textLayer_, blurLayer_, errorPanel_,
                           still_, narrationOverlay_}) {
        layer->setGeometry(rect());
    }
    QSize badge = badge_->sizeHint();
    badge_->setGeometry(width() - 10 - badge.width(), 10, badge.width(), badge.height());
    badge_->raise();
    narrationOverlay_->raise();
}

}  // namespace vm
