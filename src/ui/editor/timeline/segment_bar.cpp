#include "ui/editor/timeline/segment_bar.h"

#include <QMenu>

#include <algorithm>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr double kShortestRecording = 0.5;  // seconds; below it nothing can be added

}  // namespace

QColor SegmentBar::kindColour(const SegmentKind& k) {
    return QColor::fromRgbF(static_cast<float>(k.r), static_cast<float>(k.g),
                            static_cast<float>(k.b));
}

QIcon SegmentBar::icon(const QWidget* widget, std::string_view symbol) {
    return symbolIcon(symbol, widget->palette().color(QPalette::WindowText), 12,
                      widget->devicePixelRatioF());
}

SegmentPillFace SegmentBar::colouredFace(const QColor& c, bool selected, std::string symbol) {
    SegmentPillFace face;
    face.top = c;
    face.bottom = c;
    face.bottom.setAlphaF(0.82f);
    face.strokeOpacity = selected ? 0.9 : 0.15;
    face.strokeWidth = selected ? 1.5 : 1;
    face.shadowOpacity = selected ? 0.28 : 0.12;
    face.shadowRadius = selected ? 3 : 1;
    face.symbol = std::move(symbol);
    return face;
}

SegmentBar::SegmentBar(EditSession& edits, EditorPreview& preview, const QString& title,
                       std::string_view symbol, SegmentTrackParams params,
                       SegmentTrackView::Look look, Binding binding, QWidget* parent)
    : TimelineBar(title, symbol, parent),
      edits_(edits),
      preview_(preview),
      binding_(std::move(binding)) {
    track_ = new SegmentTrackView(params, std::move(look), this);
    TimelineTrackCallbacks callbacks = modelTrackCallbacks(edits, preview);
    EditSession* m = &edits;
    auto select = binding_.select;
    track_->setActions({
        [m](const SegmentSpan& span) { m->setSegmentTimes(span.id, span.start, span.end); },
        [m, select](const std::optional<Uuid>& id) { select(*m, id); },
        callbacks.onSeek,
        callbacks.edit,
    });
    setTrack(track_);
    connect(&edits, &EditSession::changed, this, &SegmentBar::refresh);
    connect(&preview, &EditorPreview::playheadChanged, track_, &SegmentTrackView::setCurrentTime);
}

void SegmentBar::refresh() {
    track_->setSegments(binding_.spans(edits_), timelineMapping(edits_));
    track_->setSelectedID(binding_.selectedID(edits_));
    track_->setCurrentTime(preview_.currentTime());
    refreshControls();
}

bool SegmentBar::canAdd() const {
    return edits_.recording().sourceDuration >= kShortestRecording;
}

TimelineBarButton* SegmentBar::addMenuButton(std::string_view symbol, const QString& text,
                                             std::function<void(QMenu&)> fill) {
    auto* button = new TimelineBarButton(symbol, text, this);
    // Faces whose text follows the selection start empty.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, this, [menu, fill] {
        menu->clear();
        fill(*menu);
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    addControl(button);
    return button;
}

TimelineBarButton* SegmentBar::addDeleteButton(const QString& toolTip, std::function<void()> action,
                                               DeleteLabel label) {
    auto* button = new TimelineBarButton(
        "trash", label == DeleteLabel::textAndSymbol ? QStringLiteral("Delete") : QString(), this);
    button->setDestructive(true);
    button->setToolTip(toolTip);
    connect(button, &QToolButton::clicked, this, std::move(action));
    addControl(button);
    return button;
}

}  // namespace vm
