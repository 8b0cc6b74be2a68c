#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/editor/inspector/inspector_panels.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/editor/inspector/settings_toggle.h"
#include "ui/editor/inspector/slider_row.h"
#include "ui/editor/inspector/zoom_focus_picker.h"
#include "ui/kit/settings_group.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

// The recording's width over height, 16:9 without a usable event log.
double recordingAspect(const EventsFile* events) {
    if (events && events->meta.pixelHeight > 0) {
        return static_cast<double>(events->meta.pixelWidth) /
               static_cast<double>(events->meta.pixelHeight);
    }
    return 16.0 / 9.0;
}

bool hasPointerActivity(const EventsFile* events) {
    return events && (!events->samples.empty() || !events->clicks.empty());
}

}  // namespace

ZoomPanel::ZoomPanel(EditSession& edits, QWidget* parent) : InspectorPanel(edits, parent) {
    auto* header = new SectionHeader("Zoom", "plus.magnifyingglass", this);
    reset_ = new QPushButton(QStringLiteral("Reset to auto"), header);
    connect(reset_, &QPushButton::clicked, this, [this] { edits_.resetZoomToAuto(); });
    header->addTrailing(reset_);
    rows()->addWidget(header);
    enabled_ = new SettingsToggle(
        "Enable zoom", [this] { return edits_.settings().zoom.enabled; },
        [this](bool on) { edits_.setZoomEnabled(on); }, this);
    rows()->addWidget(enabled_);
    newLevel_ = new SliderRow(
        edits_, "New zoom level", 1.2, 2.6, levelText,
        [this] { return edits_.settings().zoom.maxZoom; },
        [this](double value) { edits_.setMaxZoom(value); }, this);
    rows()->addWidget(newLevel_);

    selected_ = new QWidget(this);
    auto* selectedRows = new QVBoxLayout(selected_);
    selectedRows->setContentsMargins(0, 0, 0, 0);
    selectedRows->setSpacing(8);
    auto* divider = new QFrame(selected_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 70);"));
    selectedRows->addWidget(divider);
    auto* title = new QLabel(QStringLiteral("Selected zoom"), selected_);
    QFont semibold = title->font();
    semibold.setWeight(QFont::DemiBold);
    title->setFont(semibold);
    selectedRows->addWidget(title);
    auto* levelRow = new QWidget(selected_);
    auto* levelLayout = new QHBoxLayout(levelRow);
    levelLayout->setContentsMargins(0, 0, 0, 0);
    levelLabel_ = new QLabel(levelRow);
    levelLabel_->setMinimumWidth(80);
    levelLayout->addWidget(levelLabel_);
    level_ = new SliderRow(
        edits_, {}, 1.2, 3.0, [](double) { return std::string(); },
        [this] {
            std::optional<ZoomSegment> segment = edits_.selectedSegment();
            return segment ? segment->scale : 2.0;
        },
        [this](double value) { edits_.setSelectedScale(value); }, levelRow);
    levelLayout->addWidget(level_, 1);
    selectedRows->addWidget(levelRow);
    picker_ =
        new ZoomFocusPicker({
                                [this] { focusDrag_ = std::make_unique<EditGesture>(edits_); },
                                [this](QPointF point) { edits_.setSelectedTarget(point); },
                                [this] { focusDrag_.reset(); },
                                [this] { edits_.clearSelectedTarget(); },
                            },
                            selected_);
    selectedRows->addSpacing(2);
    selectedRows->addWidget(picker_);
    range_ = captionLabel({}, false, selected_);
    selectedRows->addWidget(range_);
    auto* remove = new QPushButton(QStringLiteral("Delete zoom"), selected_);
    setThemedSymbolIcon(remove, "trash",
                        [](const QPalette& p) { return p.color(QPalette::ButtonText); });
    remove->setObjectName(QStringLiteral("deleteZoom"));
    connect(remove, &QPushButton::clicked, this, [this] { edits_.deleteSelectedSegment(); });
    auto* removeRow = new QHBoxLayout;
    removeRow->addWidget(remove);
    removeRow->addStretch();
    selectedRows->addLayout(removeRow);
    rows()->addWidget(selected_);
    hint_ = captionLabel(
        QStringLiteral("Tap a zoom on the timeline to edit it, or use ＋ Add zoom."), false, this);
    rows()->addWidget(hint_);
    connect(&edits_, &EditSession::changed, this, &ZoomPanel::refresh);
    refresh();
}

void ZoomPanel::refresh() {
    const ComposeSettings& settings = edits_.settings();
    const EventsFile* events = edits_.recording().events.get();
    bool pointer = hasPointerActivity(events);
    reset_->setVisible(pointer);
    reset_->setEnabled(settings.zoom.enabled);
    enabled_->refresh();
    newLevel_->refresh();
    std::optional<ZoomSegment> segment = edits_.selectedSegment();
    selected_->setVisible(segment.has_value());
    hint_->setVisible(!segment);
    if (!segment) {
        return;
    }
    levelLabel_->setText(QStringLiteral("Level ") +
                         QString::fromStdString(levelText(segment->scale)));
    level_->refresh();
    picker_->setState({edits_.focusFrame(), recordingAspect(events), segment->scale,
                       edits_.selectedTargetNorm(), pointer});
    range_->setText(QString::fromStdString(timeRangeText(segment->start, segment->end)));
}

}  // namespace vm
