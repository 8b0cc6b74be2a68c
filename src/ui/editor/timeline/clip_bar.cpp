#include "ui/editor/timeline/clip_bar.h"

#include <QMenu>

#include "editor/audio_analysis.h"
#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "editor/status_notice.h"
#include "ui/editor/timeline/clips_timeline_view.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

struct IdlePreset {
    const char* label;
    double minPause;
};
constexpr IdlePreset kIdlePresets[] = {
    {"Remove short pauses", 0.8},
    {"Remove medium pauses", 1.5},
    {"Remove long pauses", 3.0},
};

bool hasPointerActivity(const EditSession& edits) {
    const EventsFile* events = edits.recording().events.get();
    return events && (!events->samples.empty() || !events->clicks.empty());
}

}  // namespace

void openSilencePanel(AudioAnalysis& audio) {
    if (!audio.canRemoveSilence())
        return;
    audio.recomputeSilencePlan();
    audio.setShowSilencePanel(true);
}

ClipBar::ClipBar(EditSession& edits, EditorPreview& preview, AudioAnalysis& audio, QWidget* parent)
    : TimelineBar("Clips", "scissors", parent), edits_(edits), preview_(preview), audio_(audio) {
    auto_ = new TimelineBarButton("wand.and.sparkles", "Auto", this);
    auto* autoMenu = new QMenu(auto_);
    connect(autoMenu, &QMenu::aboutToShow, this, [this, autoMenu] {
        autoMenu->clear();
        fillAutoMenu(*autoMenu);
    });
    auto_->setMenu(autoMenu);
    auto_->setPopupMode(QToolButton::InstantPopup);
    addControl(auto_);

    speed_ = new TimelineBarButton("speedometer", "1×", this);
    auto* speedMenu = new QMenu(speed_);
    connect(speedMenu, &QMenu::aboutToShow, this, [this, speedMenu] {
        speedMenu->clear();
        fillSpeedMenu(*speedMenu);
    });
    speed_->setMenu(speedMenu);
    speed_->setPopupMode(QToolButton::InstantPopup);
    speed_->setToolTip("Playback speed of the selected clip (sped-up clips are silent)");
    addControl(speed_);

    split_ = new TimelineBarButton("square.split.2x1", "Split", this);
    split_->setToolTip("Split at playhead (S)");
    connect(split_, &QToolButton::clicked, this, [this] { edits_.splitAtPlayhead(); });
    addControl(split_);

    delete_ = new TimelineBarButton("trash", "Delete", this);
    delete_->setDestructive(true);
    delete_->setToolTip("Cut out the selected clip (⌫)");
    connect(delete_, &QToolButton::clicked, this, [this] { edits_.deleteSelectedClip(); });
    addControl(delete_);

    ClipsTimelineView::Params params;
    params.trackHeight = 46;
    params.gesture = {0.3, 15};
    row_ = new ClipsTimelineView(params, this);
    TimelineTrackCallbacks callbacks = modelTrackCallbacks(edits, preview);
    EditSession* m = &edits;
    row_->setActions({
        [m](const Uuid& id, double start, double end) { m->setClipRange(id, start, end); },
        [m](const std::optional<Uuid>& id) { m->setSelectedClipID(id); },
        callbacks.onSeek,
        callbacks.edit,
    });
    row_->setMenuFor([this](QMenu& menu, const Uuid& id) { fillClipMenu(menu, id); });
    setTrack(row_);

    connect(&edits, &EditSession::changed, this, &ClipBar::refresh);
    connect(&preview, &EditorPreview::changed, this, &ClipBar::refresh);
    connect(&preview, &EditorPreview::playheadChanged, this, [this](double time) {
        row_->setCurrentTime(time);
        split_->setEnabled(edits_.canSplit());
    });
    refresh();
}

void ClipBar::refresh() {
    row_->setClips(edits_.keptRanges(), edits_.recording().sourceDuration);
    row_->setSelectedID(edits_.selectedClipID());
    row_->setFilmstrip(preview_.filmstrip());
    row_->setCurrentTime(preview_.currentTime());

    auto_->setToolTip(hasPointerActivity(edits_) ? "Automatically cut out idle pauses"
                                                 : "Reset trim");
    std::optional<KeptRange> selected = edits_.selectedClip();
    speed_->setVisible(selected.has_value());
    if (selected)
        speed_->setText(speedLabel(selected->effectiveSpeed()));
    split_->setEnabled(edits_.canSplit());
    delete_->setEnabled(edits_.selectedClipID().has_value() && edits_.keptRanges().size() >= 2);
}

void ClipBar::fillAutoMenu(QMenu& menu) {
    if (audio_.canRemoveSilence()) {
        menu.addAction("Remove Silence…", this, [this] { openSilencePanel(audio_); });
        menu.addSeparator();
    }
    if (hasPointerActivity(edits_)) {
        for (const IdlePreset& preset : kIdlePresets) {
            double minPause = preset.minPause;
            menu.addAction(preset.label, this,
                           [this, minPause] { edits_.removeIdleSections(minPause); });
        }
        menu.addSeparator();
    }
    menu.addAction("Reset trim", this, [this] { edits_.resetTrim(); });
}

void ClipBar::fillSpeedMenu(QMenu& menu) {
    std::optional<KeptRange> selected = edits_.selectedClip();
    double current = selected ? selected->effectiveSpeed() : 1;
    QIcon check =
        symbolIcon("checkmark", palette().color(QPalette::WindowText), 12, devicePixelRatioF());
    for (double speed : kSpeeds) {
        QAction* action = menu.addAction(speedLabel(speed), this,
                                         [this, speed] { edits_.setSelectedClipSpeed(speed); });
        if (speed == current)
            action->setIcon(check);
    }
}

void ClipBar::fillClipMenu(QMenu& menu, const Uuid& id) {
    menu.addAction("Split at Playhead", this, [this] {
        if (edits_.canSplit()) {
            edits_.splitAtPlayhead();
        } else {
            edits_.notice().flash("Move the playhead into a clip to split");
        }
    });
    QMenu* speeds = menu.addMenu("Speed");
    for (double speed : kSpeeds) {
        speeds->addAction(speedLabel(speed), this, [this, id, speed] {
            edits_.setSelectedClipID(id);
            edits_.setSelectedClipSpeed(speed);
        });
    }
    menu.addSeparator();
    menu.addAction("Delete Clip", this, [this, id] {
        edits_.setSelectedClipID(id);
        edits_.deleteSelectedClip();
    });
}

}  // namespace vm
