#include "ui/editor/stage/editor_stage_column.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

#include "image/blur.h"
#include "ui/editor/stage/editor_stage_splitter.h"
#include "ui/editor/stage/preview_stage.h"
#include "ui/editor/stage/transport_row.h"
#include "ui/editor/timeline/editor_track_stack.h"
#include "ui/editor/timeline/editor_tracks_scroller.h"
#include "ui/kit/editor_colors.h"

namespace vm {

namespace {
constexpr double kShadowRadius = 20;
constexpr double kShadowOffsetY = 10;
}  // namespace

EditorStageColumn::EditorStageColumn(media::Player* player, QWidget* parent) : QWidget(parent) {
    stage_ = new PreviewStage(player, this);
    transport_ = new TransportRow(TransportRow::Look::editor, this);
    splitter_ = new EditorStageSplitter(this);
    tracks_ = new EditorTrackStack;
    scroller_ = new EditorTracksScroller(tracks_, this);
    resetAnimation_ = new QVariantAnimation(this);
    resetAnimation_->setDuration(220);
    resetAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(resetAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFraction(value.toDouble(), true); });

    connect(splitter_, &EditorStageSplitter::dragBegan, this, [this] {
        dragStartHeight_ = layout_.playerHeight;
        dragStartFloor_ = floorFraction_;
        fit_ = StageFit{contentHeight_};
    });
    connect(splitter_, &EditorStageSplitter::dragged, this, [this](double translation) {
        double start = dragStartHeight_.value_or(layout_.playerHeight);
        double startFloor = dragStartFloor_.value_or(floorFraction_);
        setFraction(layout_.floorFractionDragging(start, translation, startFloor), true);
    });
    connect(splitter_, &EditorStageSplitter::dragEnded, this, [this] {
        dragStartHeight_.reset();
        dragStartFloor_.reset();
    });
    connect(splitter_, &EditorStageSplitter::resetRequested, this, [this] {
        fit_ = StageFit{contentHeight_};
        resetAnimation_->stop();
        resetAnimation_->setStartValue(floorFraction_);
        resetAnimation_->setEndValue(EditorStageLayout::kDefaultFloorFraction);
        resetAnimation_->start();
    });
    connect(scroller_, &EditorTracksScroller::contentHeightChanged, this,
            &EditorStageColumn::contentHeightChanged);
}

void EditorStageColumn::setPlayerFloorFraction(double fraction) {
    setFraction(fraction, false);
}

void EditorStageColumn::setFraction(double fraction, bool byUser) {
    if (fraction == floorFraction_) {
        return;
    }
    floorFraction_ = fraction;
    relayout();
    if (byUser) {
        emit playerFloorFractionChanged(fraction);
    }
}

void EditorStageColumn::clearFit() {
    fit_ = StageFit{};
    relayout();
}

void EditorStageColumn::setOutputDuration(double seconds) {
    if (!(outputDuration_ > 0) && seconds > 0) {
        fit_ = StageFit{contentHeight_};
        relayout();
    }
    outputDuration_ = seconds;
}

void EditorStageColumn::contentHeightChanged(double height) {
    contentHeight_ = height;
    if (!narrationActive_) {
        fit_ = fit_.narrowedTo(height);
    }
    relayout();
}

void EditorStageColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

QRect EditorStageColumn::stageRect() const {
    return {kPadding, kPadding, width() - 2 * kPadding, static_cast<int>(layout_.playerHeight)};
}

void EditorStageColumn::relayout() {
    int inner = std::max(0, width() - 2 * kPadding);
    layout_ =
        EditorStageLayout(height() - 2 * kPadding, contentHeight_, fit_.height, floorFraction_);
    int y = kPadding;
    auto place = [&](QWidget* widget, double height) {
        int h = static_cast<int>(std::lround(height));
        widget->setGeometry(kPadding, y, inner, h);
        y += h;
    };
    place(stage_, layout_.playerHeight);
    y += static_cast<int>(EditorStageLayout::kSpacing);
    place(transport_, EditorStageLayout::kTransportHeight);
    place(splitter_, EditorStageLayout::kSplitterHeight);
    place(scroller_, layout_.tracksViewportHeight);
    update();
}

void EditorStageColumn::paintEvent(QPaintEvent*) {
    // The preview's shadow: its rounded shape, blurred, offset down, under the stage.
    QRect stage = stageRect();
    if (stage.width() <= 0 || stage.height() <= 0) {
        return;
    }
    bool dark = isDarkAppearance(palette());
    int margin = static_cast<int>(kShadowRadius * 2);
    QSize size = stage.size() + QSize(2 * margin, 2 * margin);
    if (shadow_.size() != size || shadow_.text("dark") != (dark ? "1" : "0")) {
        shadow_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        shadow_.fill(Qt::transparent);
        QPainter shape(&shadow_);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.setPen(Qt::NoPen);
        shape.setBrush(QColor::fromRgbF(0, 0, 0, dark ? 0.45f : 0.16f));
        shape.drawRoundedRect(QRectF(margin, margin, stage.width(), stage.height()),
                              PreviewStage::kCornerRadius, PreviewStage::kCornerRadius);
        shape.end();
        image::gaussianBlur(shadow_, kShadowRadius / 2);
        shadow_.setText("dark", dark ? "1" : "0");
    }
    QPainter painter(this);
    painter.drawImage(stage.topLeft() - QPoint(margin, margin - static_cast<int>(kShadowOffsetY)),
                      shadow_);
}

}  // namespace vm
