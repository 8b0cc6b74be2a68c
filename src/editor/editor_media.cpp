// The editor model's background analysis of the open recording: the filmstrip stills, the
// audio envelope with its "waveform.json" cache, and the silence plan on top of it.
#include <QPointer>

#include <cmath>

#include "editor/editor_model.h"
#include "editor/main_thread.h"
#include "editor/movie_still.h"
#include "models/duration_text.h"
#include "timeline/audio_waveform_extractor.h"
#include "timeline/waveform_cache.h"

namespace vm {

namespace {

constexpr int kFilmstripCount = 16;
constexpr double kCacheDurationSlack = 0.75;

}  // namespace

void EditorModel::generateFilmstrip() {
    if (!session_ || sourceDuration_ <= 0.1)
        return;
    const auto movie = session_->folderURL / RecordingSession::kCaptureMovie;
    const double duration = sourceDuration_;
    const uint64_t generation = loadGeneration_;
    QPointer<EditorModel> model(this);
    runInBackground([movie, duration, generation, model] {
        std::vector<QImage> stills;
        for (int i = 0; i < kFilmstripCount; ++i) {
            const double t = (i + 0.5) * duration / kFilmstripCount;
            if (QImage still = movieStill(movie, t, 240, 150); !still.isNull())
                stills.push_back(std::move(still));
        }
        postToMain([model, generation, stills = std::move(stills)]() mutable {
            if (!model || model->loadGeneration_ != generation)
                return;
            model->filmstrip_ = std::move(stills);
            emit model->changed();
        });
    });
}

void EditorModel::analyzeAudio() {
    if (!session_ || sourceDuration_ <= 0.1)
        return;
    if (audioStop_)
        audioStop_->request_stop();
    audioStop_.reset();
    const std::filesystem::path folder = session_->folderURL;
    if (auto cached = readWaveformCache(folder);
        cached && !cached->peakDB.empty() &&
        std::abs(cached->duration - sourceDuration_) < kCacheDurationSlack) {
        adopt(*cached);
        return;
    }
    audioState_ = {AudioTrackState::Kind::analyzing, 0};
    emit changed();
    std::stop_source stop;
    audioStop_ = stop;
    const double duration = sourceDuration_;
    const uint64_t generation = loadGeneration_;
    QPointer<EditorModel> model(this);
    runInBackground([folder, duration, generation, model, stop] {
        const auto progress = [&](double fraction) {
            postToMain([model, generation, fraction] {
                if (!model || model->loadGeneration_ != generation ||
                    model->audioState_.kind != AudioTrackState::Kind::analyzing)
                    return;
                model->audioState_.progress = fraction;
                emit model->changed();
            });
        };
        auto outcome = AudioWaveformExtractor::analyze(folder / RecordingSession::kCaptureMovie,
                                                       duration, progress, stop.get_token());
        if (stop.stop_requested())
            return;
        if (outcome.envelope)
            (void)writeWaveformCache(folder, *outcome.envelope);
        postToMain([model, generation, outcome = std::move(outcome)] {
            if (!model || model->loadGeneration_ != generation)
                return;
            using Kind = AudioWaveformExtractor::Outcome::Kind;
            if (outcome.kind == Kind::envelope && outcome.envelope) {
                model->adopt(*outcome.envelope);
                return;
            }
            model->audioState_ = {outcome.kind == Kind::noAudio ? AudioTrackState::Kind::noAudio
                                                                : AudioTrackState::Kind::failed,
                                  0};
            emit model->changed();
        });
    });
}

void EditorModel::adopt(const AudioEnvelope& envelope) {
    audioEnvelope_ = envelope;
    audioState_ = {envelope.isEssentiallySilent() ? AudioTrackState::Kind::silent
                                                  : AudioTrackState::Kind::ready,
                   0};
    SilenceOptions options = silenceOptions_;
    options.thresholdDB = envelope.suggestedThresholdDB();
    setSilenceOptions(options);
    recomputeSilencePlan();
    emit changed();
}

void EditorModel::recomputeSilencePlan() {
    if (!audioEnvelope_ || audioEnvelope_->isEssentiallySilent()) {
        silencePlan_.reset();
        emit changed();
        return;
    }
    const AudioEnvelope& recorded = *audioEnvelope_;
    static const std::map<std::string, AudioEnvelope> kNoTakes;
    const AudioEnvelope envelope =
        settings_.voiceovers.empty()
            ? recorded
            : recorded.withVoiceovers(settings_.voiceovers,
                                      voice_ ? voice_->envelopes() : kNoTakes);
    silencePlan_ = SilenceDetector::plan(keptRanges_, sourceDuration_, envelope, silenceOptions_);
    emit changed();
}

bool EditorModel::canRemoveSilence() const {
    return audioState_.kind == AudioTrackState::Kind::ready && audioEnvelope_.has_value();
}

std::vector<SilenceSpan> EditorModel::silencePreviewCuts() const {
    if (!showSilencePanel_ || !silencePlan_)
        return {};
    return silencePlan_->cuts;
}

void EditorModel::applySilencePlan() {
    if (!silencePlan_)
        return;
    const SilencePlan plan = *silencePlan_;
    if (plan.keep.empty()) {
        flash(QStringLiteral("That threshold would remove the whole recording"));
        return;
    }
    const double removed = plan.currentDuration - plan.resultDuration;
    if (plan.cuts.empty() || !(removed >= 0.05)) {
        flash(QStringLiteral("No silence to remove at this setting"));
        return;
    }
    editClips(plan.keep);
    setSelectedClipID(std::nullopt);
    setShowSilencePanel(false);
    seek(0, true);
    flash(QStringLiteral("Removed %1 of silence — %2 clips")
              .arg(QString::fromStdString(silenceDurationString(removed)))
              .arg(plan.keep.size()));
}

}  // namespace vm
