// The audio analysis: the envelope of the open recording's sound with its "waveform.json"
// cache, and the silence plan on top of it.
#include "editor/audio_analysis.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "editor/edit_session.h"
#include "editor/status_notice.h"
#include "editor/voiceover_controller.h"
#include "models/duration_text.h"
#include "platform/desktop/preferences.h"
#include "runtime/background_pool.h"
#include "runtime/main_thread.h"
#include "timeline/audio_waveform_extractor.h"
#include "timeline/waveform_cache.h"

namespace vm {

AudioAnalysis::AudioAnalysis(const OpenRecording& recording, EditSession& edits,
                             Preferences& preferences,
                             std::function<void(double time, bool precise)> seek, QObject* parent)
    : QObject(parent),
      recording_(recording),
      edits_(edits),
      preferences_(preferences),
      seek_(std::move(seek)) {
    readStoredSilenceOptions();
}

AudioAnalysis::~AudioAnalysis() {
    stop();
}

void AudioAnalysis::stop() {
    if (stop_)
        stop_->request_stop();
    stop_.reset();
}

void AudioAnalysis::readStoredSilenceOptions() {
    const auto stored = [this](const char* key, double low, double high) -> std::optional<double> {
        if (!preferences_.contains(key))
            return std::nullopt;
        bool ok = false;
        const double d = preferences_.value(key).toDouble(&ok);
        return ok && !std::isnan(d) ? std::min(high, std::max(d, low)) : low;
    };
    // Both are read before either is assigned: an assignment writes both keys back, which
    // would otherwise replace the stored padding before it was read.
    const auto pause = stored(prefs::kSilenceMinPause, 0.2, 3);
    const auto padding = stored(prefs::kSilencePadding, 0, 0.6);
    if (pause) {
        SilenceOptions options = silenceOptions_;
        options.minSilence = *pause;
        setSilenceOptions(options);
    }
    if (padding) {
        SilenceOptions options = silenceOptions_;
        options.padding = *padding;
        setSilenceOptions(options);
    }
}

void AudioAnalysis::setSilenceOptions(const SilenceOptions& options) {
    if (options == silenceOptions_)
        return;
    silenceOptions_ = options;
    recomputeSilencePlan();
    preferences_.setValue(prefs::kSilenceMinPause, options.minSilence);
    preferences_.setValue(prefs::kSilencePadding, options.padding);
    emit changed();
}

void AudioAnalysis::setShowSilencePanel(bool show) {
    if (show == showSilencePanel_)
        return;
    showSilencePanel_ = show;
    emit changed();
}

void AudioAnalysis::clear() {
    stop();
    envelope_.reset();
    silencePlan_.reset();
    showSilencePanel_ = false;
    state_ = {};
}

void AudioAnalysis::clipsChanged() {
    if (showSilencePanel_)
        recomputeSilencePlan();
}

void AudioAnalysis::analyze() {
    if (!recording_.session || recording_.sourceDuration <= 0.1)
        return;
    stop();
    const std::filesystem::path folder = recording_.session->folderURL;
    if (auto cached = readWaveformCache(folder, recording_.sourceDuration);
        cached && cached->fits(recording_.sourceDuration)) {
        adopt(cached->envelope);
        return;
    }
    state_ = {AudioTrackState::Kind::analyzing, 0};
    emit changed();
    std::stop_source stop;
    stop_ = stop;
    const double duration = recording_.sourceDuration;
    const uint64_t generation = recording_.generation;
    QPointer<AudioAnalysis> analysis(this);
    runInBackground([folder, duration, generation, analysis, stop] {
        const auto progress = [&](double fraction) {
            postToMain([analysis, generation, fraction] {
                if (!analysis || analysis->recording_.generation != generation ||
                    analysis->state_.kind != AudioTrackState::Kind::analyzing)
                    return;
                analysis->state_.progress = fraction;
                emit analysis->changed();
            });
        };
        auto outcome = AudioWaveformExtractor::analyze(folder / RecordingSession::kCaptureMovie,
                                                       duration, progress, stop.get_token());
        if (stop.stop_requested())
            return;
        if (outcome.envelope)
            (void)writeWaveformCache(folder, {*outcome.envelope, duration});
        postToMain([analysis, generation, outcome = std::move(outcome)] {
            if (!analysis || analysis->recording_.generation != generation)
                return;
            using Kind = AudioWaveformExtractor::Outcome::Kind;
            if (outcome.kind == Kind::envelope && outcome.envelope) {
                analysis->adopt(*outcome.envelope);
                return;
            }
            analysis->state_ = {outcome.kind == Kind::noAudio ? AudioTrackState::Kind::noAudio
                                                              : AudioTrackState::Kind::failed,
                                0};
            emit analysis->changed();
        });
    });
}

void AudioAnalysis::adopt(const AudioEnvelope& envelope) {
    envelope_ = envelope;
    state_ = {envelope.isEssentiallySilent() ? AudioTrackState::Kind::silent
                                             : AudioTrackState::Kind::ready,
              0};
    SilenceOptions options = silenceOptions_;
    options.thresholdDB = envelope.suggestedThresholdDB();
    setSilenceOptions(options);
    recomputeSilencePlan();
    emit changed();
}

void AudioAnalysis::recomputeSilencePlan() {
    if (!envelope_ || envelope_->isEssentiallySilent()) {
        silencePlan_.reset();
        emit changed();
        return;
    }
    const AudioEnvelope& recorded = *envelope_;
    static const std::map<std::string, AudioEnvelope> kNoTakes;
    const AudioEnvelope envelope =
        edits_.settings().voiceovers.empty()
            ? recorded
            : recorded.withVoiceovers(edits_.settings().voiceovers,
                                      voice_ ? voice_->envelopes() : kNoTakes);
    silencePlan_ = SilenceDetector::plan(edits_.keptRanges(), recording_.sourceDuration, envelope,
                                         silenceOptions_);
    emit changed();
}

bool AudioAnalysis::canRemoveSilence() const {
    return state_.kind == AudioTrackState::Kind::ready && envelope_.has_value();
}

std::vector<SilenceSpan> AudioAnalysis::silencePreviewCuts() const {
    if (!showSilencePanel_ || !silencePlan_)
        return {};
    return silencePlan_->cuts;
}

void AudioAnalysis::applySilencePlan() {
    if (!silencePlan_)
        return;
    const SilencePlan plan = *silencePlan_;
    if (plan.keep.empty()) {
        edits_.notice().flash(QStringLiteral("That threshold would remove the whole recording"));
        return;
    }
    const double removed = plan.currentDuration - plan.resultDuration;
    if (plan.cuts.empty() || !(removed >= 0.05)) {
        edits_.notice().flash(QStringLiteral("No silence to remove at this setting"));
        return;
    }
    edits_.editClips(plan.keep);
    edits_.setSelectedClipID(std::nullopt);
    setShowSilencePanel(false);
    seek_(0, true);
    edits_.notice().flash(QStringLiteral("Removed %1 of silence — %2 clips")
                              .arg(QString::fromStdString(silenceDurationString(removed)))
                              .arg(plan.keep.size()));
}

}  // namespace vm
