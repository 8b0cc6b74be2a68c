#include "ui/editor/timeline/audio_bar.h"

#include "editor/audio_analysis.h"
#include "editor/edit_session.h"
#include "editor/editor_preview.h"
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

AudioBar::AudioBar(AudioAnalysis& audio, EditSession& edits, EditorPreview& preview,
                   NarrationController* narration, QWidget* parent)
    : TimelineBar("Audio", "waveform", parent),
      audio_(audio),
      edits_(edits),
      preview_(preview),
      narration_(narration) {
    setObjectName("editor.timeline.audio");
    button_ = new TimelineBarButton("waveform.badge.minus", "Remove Silence", this);
    connect(button_, &QToolButton::clicked, this, [this] { openSilencePanel(audio_); });
    addControl(button_);

    popover_ = new Popover(this, [this] {
        if (audio_.showSilencePanel())
            audio_.setShowSilencePanel(false);
    });
    AudioAnalysis* m = &audio;
    panel_ = new SilenceTrimPanel(
        {
            [m](const SilenceOptions& options) { m->setSilenceOptions(options); },
            [m] { m->applySilencePlan(); },
            [m] { m->setShowSilencePanel(false); },
        },
        popover_);
    popover_->setContent(panel_);

    row_ = new AudioTimelineView({42, -58}, this);
    row_->setOnSeek(modelTrackCallbacks(edits, preview).onSeek);
    setTrack(row_);

    connect(&audio, &AudioAnalysis::changed, this, &AudioBar::refresh);
    connect(&edits, &EditSession::changed, this, &AudioBar::refresh);
    connect(&preview, &EditorPreview::playheadChanged, row_, &AudioTimelineView::setCurrentTime);
    if (narration)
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
    const AudioEnvelope* envelope = audio_.audioEnvelope() ? &*audio_.audioEnvelope() : nullptr;
    row_->setClips(edits_.keptRanges(), edits_.recording().sourceDuration);
    row_->setAudio(envelope, audio_.audioState());
    row_->setPendingCuts(audio_.silencePreviewCuts());
    const bool shown = audio_.showSilencePanel();
    row_->setThresholdDB(shown ? std::optional<double>(audio_.silenceOptions().thresholdDB)
                               : std::nullopt);
    row_->setReplacedSpans(narration_ ? narration_->replacedAudioSpans()
                                      : std::vector<ReplacedAudioSpan>{});
    row_->setCurrentTime(preview_.currentTime());

    button_->setEnabled(audio_.canRemoveSilence());
    button_->setToolTip(buttonTooltip(audio_.audioState()));

    panel_->setInputs({audio_.silenceOptions(), envelope, audio_.silencePlan(),
                       edits_.recording().sourceDuration,
                       envelope ? envelope->suggestedThresholdDB() : -38});
    if (shown && !popover_->isVisible() && isVisible()) {
        popover_->showAbove(button_);
    } else if (!shown && popover_->isVisible()) {
        popover_->closeQuietly();
    }
}

}  // namespace vm
