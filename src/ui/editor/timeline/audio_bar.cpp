#include "ui/editor/timeline/audio_bar.h"

#include "editor/editor_model.h"
#include "editor/narration_controller.h"
#include "ui/editor/timeline/audio_timeline_view.h"
#include "ui/editor/timeline/clip_bar.h"
#include "ui/editor/timeline/silence_trim_panel.h"
#include "ui/kit/popover.h"

namespace vm {

namespace {

QString buttonTooltip(const AudioTrackState& state) {
    switch (state.kind) {
        case AudioTrackState::Kind::analyzing:
            return "Reading the audio…";
        case AudioTrackState::Kind::ready:
            return "Cut the quiet gaps out of the timeline";
        case AudioTrackState::Kind::silent:
            return "This recording’s audio is silent";
        case AudioTrackState::Kind::noAudio:
            return "This recording has no audio";
        case AudioTrackState::Kind::failed:
            return "This recording’s audio couldn’t be read";
    }
    return {};
}

}  // namespace

AudioBar::AudioBar(EditorModel& model, QWidget* parent)
    : TimelineBar("Audio", "waveform", parent), model_(model) {
    setObjectName("editor.timeline.audio");
    button_ = new TimelineBarButton("waveform.badge.minus", "Remove Silence", this);
    connect(button_, &QToolButton::clicked, this, [this] { openSilencePanel(model_); });
    addControl(button_);

    popover_ = new Popover(this, [this] {
        if (model_.showSilencePanel())
            model_.setShowSilencePanel(false);
    });
    EditorModel* m = &model;
    panel_ = new SilenceTrimPanel(
        {
            [m](const SilenceOptions& options) { m->setSilenceOptions(options); },
            [m] { m->applySilencePlan(); },
            [m] { m->setShowSilencePanel(false); },
        },
        popover_);
    popover_->setContent(panel_);

    row_ = new AudioTimelineView({42, -58}, this);
    row_->setOnSeek(modelTrackCallbacks(model).onSeek);
    setTrack(row_);

    connect(&model, &EditorModel::changed, this, &AudioBar::refresh);
    connect(&model, &EditorModel::playheadChanged, row_, &AudioTimelineView::setCurrentTime);
    if (auto* narration = qobject_cast<NarrationController*>(model.voice()))
        connect(narration, &NarrationController::changed, this, &AudioBar::refresh);
    refresh();
}

AudioBar::~AudioBar() {
    popover_->closeQuietly();
}

QWidget* AudioBar::popover() const {
    return popover_;
}

void AudioBar::refresh() {
    const AudioEnvelope* envelope = model_.audioEnvelope() ? &*model_.audioEnvelope() : nullptr;
    row_->setClips(model_.keptRanges(), model_.sourceDuration());
    row_->setAudio(envelope, model_.audioState());
    row_->setPendingCuts(model_.silencePreviewCuts());
    const bool shown = model_.showSilencePanel();
    row_->setThresholdDB(shown ? std::optional<double>(model_.silenceOptions().thresholdDB)
                               : std::nullopt);
    auto* narration = qobject_cast<NarrationController*>(model_.voice());
    row_->setReplacedSpans(narration ? narration->replacedAudioSpans()
                                     : std::vector<ReplacedAudioSpan>{});
    row_->setCurrentTime(model_.currentTime());

    button_->setEnabled(model_.canRemoveSilence());
    button_->setToolTip(buttonTooltip(model_.audioState()));

    panel_->setInputs({model_.silenceOptions(), envelope, model_.silencePlan(),
                       model_.sourceDuration(), envelope ? envelope->suggestedThresholdDB() : -38});
    if (shown && !popover_->isVisible() && isVisible()) {
        popover_->showAbove(button_);
    } else if (!shown && popover_->isVisible()) {
        popover_->closeQuietly();
    }
}

}  // namespace vm
