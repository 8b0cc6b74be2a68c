#include "editor/narration_controller.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "capture/voiceover_recorder.h"
#include "editor/edit_session.h"
#include "editor/editor_export.h"
#include "editor/editor_preview.h"
#include "editor/status_notice.h"
#include "media/movie_info.h"
#include "media/player/playback_clock.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "models/voiceover_files.h"
#include "runtime/background_pool.h"
#include "runtime/main_thread.h"
#include "timeline/audio_waveform_extractor.h"
#include "timeline/clip_map.h"
#include "timeline/voiceover_planner.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr double kShortestOutput = 0.3;    // a video this short cannot be narrated
constexpr double kOpenEndedMargin = 0.25;  // an open-ended take needs this much video left
constexpr double kShortestSection = 0.1;   // a re-recorded section must map to more
constexpr double kCutSection = 0.01;       // … and one mapping to this little was cut out
constexpr double kNearTheEnd = 0.03;       // an open-ended take ends this close to the end
constexpr double kReachedFixedEnd = 0.05;  // finishing this close to a fixed end reaches it
constexpr int kNoticeMs = 2800;
constexpr double kImportMargin = 0.1;
constexpr double kShortestImport = 0.05;
constexpr double kMuteLength = 3.0;
constexpr double kShortestRecordingForMute = 0.5;

VoiceoverPhase phaseOf(VoiceoverPhase::Kind kind) {
    VoiceoverPhase phase;
    phase.kind = kind;
    return phase;
}

std::optional<fs::path> narrationFile(const fs::path& folder, const std::string& file) {
    VoiceoverSegment segment;
    segment.file = file;
    return voiceoverFilePath(folder, segment);
}

}  // namespace

NarrationController::NarrationController(EditSession& edits, EditorPreview& preview,
                                         const EditorExport& exporter, StatusNotice& statusNotice)
    : edits_(edits), preview_(preview), exporter_(exporter), statusNotice_(statusNotice) {
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &QTimer::timeout, this, [this] {
        notice_.reset();
        emit changed();
    });
}

NarrationController::~NarrationController() {
    if (auto recorder = std::exchange(recorder_, nullptr))
        discardInBackground(std::move(recorder));
    for (auto& [file, load] : envelopeLoads_)
        load.stop.request_stop();
}

float NarrationController::meterLevel(float peak) {
    if (!(peak > 0) || !std::isfinite(peak))
        return 0;
    double level = (20 * std::log10(std::min(double(peak), 1.0)) + 48) / 48;
    return float(std::clamp(level, 0.0, 1.0));
}

std::optional<fs::path> NarrationController::recordingFolder() const {
    if (!edits_.recording().session)
        return std::nullopt;
    return edits_.recording().session->folderURL;
}

void NarrationController::setPhase(VoiceoverPhase phase) {
    if (phase == phase_)
        return;
    phase_ = phase;
    emit phaseChanged();
    emit changed();
}

void NarrationController::setInputLevel(float level) {
    if (level == inputLevel_)
        return;
    inputLevel_ = level;
    emit changed();
}

void NarrationController::show(const QString& message) {
    notice_ = message;
    statusNotice_.flash(message);
    noticeTimer_->start(kNoticeMs);
    emit changed();
}

void NarrationController::discardInBackground(std::shared_ptr<VoiceoverRecorder> recorder) {
    runInBackground([recorder = std::move(recorder)] { recorder->cancel(); });
}

// --- Starting a take

void NarrationController::startRecording() {
    if (!phase_.isIdle() || !edits_.recording().session || exporter_.isExporting())
        return;
    const double outputDuration = preview_.outputDuration();
    if (!(outputDuration > kShortestOutput))
        return;
    ClipMap map(edits_.keptRanges(), edits_.recording().sourceDuration);
    double start = preview_.currentTime();
    std::optional<double> end;
    replacingID_.reset();
    if (auto selected = edits_.selectedVoice()) {
        start = map.collapsedOutputTime(selected->start);
        const double sectionEnd = map.collapsedOutputTime(selected->end);
        const double length = sectionEnd - start;
        if (!(length > kShortestSection)) {
            show(length <= kCutSection
                     ? QStringLiteral("That section was cut out of the video")
                     : QStringLiteral(
                           "That section is too short to record over — drag its edges wider"));
            return;
        }
        replacingID_ = selected->id;
        end = sectionEnd;
    } else if (start >= outputDuration - kOpenEndedMargin) {
        show(QStringLiteral("Move the playhead to where the new narration should start"));
        return;
    }
    attempt_ = Uuid::random();
    const Uuid token = attempt_;
    setPhase(phaseOf(VoiceoverPhase::Kind::preparing));
    QTimer::singleShot(0, this, [this, token, start, end] {
        if (attempt_ == token)
            runRecording(token, start, end);
    });
}

void NarrationController::runRecording(const Uuid& token, double start, std::optional<double> end) {
    if (!edits_.recording().session) {
        reset(token);
        return;
    }
    // An X11 session asks nobody for the microphone; a refusal would end here.
    if (!VoiceoverRecorder::requestAccess()) {
        reset(token);
        emit microphoneRefused(VoiceoverRecorder::MicrophoneRefusal::accessOff);
        return;
    }
    QPointer<NarrationController> guard(this);
    preview_.waitForPreviewToSettle([this, guard, token, start, end] {
        if (!guard || attempt_ != token)
            return;
        if (preview_.isPreparingPreview()) {
            show(QStringLiteral("The preview is still updating — try again in a moment"));
            reset(token);
            return;
        }
        auto folder = recordingFolder();
        if (!folder) {
            reset(token);
            return;
        }
        const fs::path voiceover = *folder / kVoiceoverFolderName;
        std::error_code made;
        fs::create_directories(voiceover, made);
        if (made) {
            show(QStringLiteral("Couldn’t create the voiceover folder: ") +
                 QString::fromStdString(made.message()));
            reset(token);
            return;
        }
        const std::string name = takeFileName(Uuid::random());
        pinsPlayerItem_ = true;
        preview_.player().pause();
        preview_.seekExactly(start, [this, guard, token, start, end, path = voiceover / name,
                                     file = voiceoverRelativePath(name)] {
            if (guard && attempt_ == token)
                launchRecorder(token, start, end, path, file);
        });
    });
}

void NarrationController::launchRecorder(const Uuid& token, double start, std::optional<double> end,
                                         const fs::path& path, const std::string& file) {
    auto recorder = std::make_shared<VoiceoverRecorder>();
    QPointer<NarrationController> guard(this);
    std::weak_ptr<VoiceoverRecorder> weak = recorder;
    recorder->onLevel = [guard, weak](float peak) {
        postToMain([guard, weak, peak] {
            auto recorder = weak.lock();
            if (guard && recorder && guard->recorder_ == recorder)
                guard->setInputLevel(meterLevel(peak));
        });
    };
    recorder->onInterruption = [guard, token](const Error&) {
        postToMain([guard, token] {
            if (guard && guard->attempt_ == token)
                guard->onInterruption();
        });
    };
    runInBackground([recorder, guard, token, start, end, path, file] {
        Result<void> started = recorder->start(path);
        postToMain([recorder, guard, token, start, end, file, started] {
            const bool current = guard && guard->attempt_ == token;
            if (!started) {
                discardInBackground(recorder);
                if (current) {
                    guard->reset(token);
                    // A microphone that cannot be opened is the window's alert (the sound
                    // server's words go to the log); anything else is a notice.
                    if (VoiceoverRecorder::refusesMicrophone(started.error())) {
                        Diagnostics::log("voiceover: microphone unavailable — " +
                                         started.error().message);
                        emit guard->microphoneRefused(
                            VoiceoverRecorder::refusalOf(started.error()));
                    } else {
                        guard->show(QString::fromStdString(started.error().message));
                    }
                }
                return;
            }
            if (!current) {
                discardInBackground(recorder);
                return;
            }
            guard->recorder_ = recorder;
            guard->takeFile_ = file;
            guard->countDown(token, 3, start, end);
        });
    });
}

// The microphone already records during the countdown, so the take begins before the
// video does and nothing spoken at the start is lost.
void NarrationController::countDown(const Uuid& token, int digit, double start,
                                    std::optional<double> end) {
    VoiceoverPhase counting = phaseOf(VoiceoverPhase::Kind::countdown);
    counting.countdown = digit;
    setPhase(counting);
    QTimer::singleShot(int(kCountdownStep * 1000), this, [this, token, digit, start, end] {
        if (attempt_ != token)
            return;
        if (digit > 1)
            countDown(token, digit - 1, start, end);
        else
            beginPlayback(token, start, end);
    });
}

void NarrationController::beginPlayback(const Uuid& token, double start,
                                        std::optional<double> end) {
    if (!recorder_ || !recorder_->firstSampleHostTime()) {
        takeFile_.reset();
        if (auto recorder = std::exchange(recorder_, nullptr))
            discardInBackground(std::move(recorder));
        show(QStringLiteral(
            "No sound is arriving from the microphone — check Settings › Sound › Input"));
        reset(token);
        return;
    }
    media::Player& player = preview_.player();
    player.setMuted(true);
    shownFromSamples_.clear();
    lastReportedTime_.reset();
    playHost_ = media::PlaybackClock::hostNow() + kPlaybackLead;
    player.setRate(1, playHost_);
    QPointer<NarrationController> guard(this);
    endObserver_ = player.addEndObserver([guard] {
        if (guard)
            guard->finishRecording();
    });
    if (end) {
        boundaryObserver_ = player.addBoundaryTimeObserver({*end}, [guard] {
            if (guard)
                guard->finishRecording();
        });
    }
    VoiceoverPhase recording = phaseOf(VoiceoverPhase::Kind::recording);
    recording.recordingStart = start;
    recording.recordingEnd = end;
    setPhase(recording);
}

// --- Ending a take

// Each report of the player's time says when, by the clock as it ran then, the take's
// start was shown. The clock steers toward the sound device, running a little fast or slow
// for a while, so reports are off by some milliseconds either way, and a device that starts
// late shifts the reports while the clock catches up with it; the median over the take
// follows most of what was shown.
void NarrationController::noteShownFrom(double host) {
    shownFromSamples_.push_back(host);
    if (shownFromSamples_.size() > kShownFromSamples)
        shownFromSamples_.pop_front();
}

double NarrationController::medianShownFrom() const {
    std::vector<double> sorted(shownFromSamples_.begin(), shownFromSamples_.end());
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    return sorted[sorted.size() / 2];
}

void NarrationController::playheadMoved(double outputTime) {
    // Only reports of a clock that moved since the last one: before the player's start
    // instant the picture stands still and says nothing about when it ran.
    if (phase_.isRecording() && lastReportedTime_ && outputTime > *lastReportedTime_)
        noteShownFrom(media::PlaybackClock::hostNow() - (outputTime - phase_.recordingStart));
    lastReportedTime_ = outputTime;
    if (phase_.isRecording() && !phase_.recordingEnd &&
        outputTime >= preview_.outputDuration() - kNearTheEnd) {
        finishRecording();
    }
}

void NarrationController::finishRecording() {
    if (!phase_.isRecording() || !recorder_ || !takeFile_)
        return;
    const double start = phase_.recordingStart;
    const std::optional<double> end = phase_.recordingEnd;
    setPhase(phaseOf(VoiceoverPhase::Kind::finishing));
    const double hostNow = media::PlaybackClock::hostNow();
    const double playerTime = preview_.player().currentTime();
    stopPlayback();
    std::shared_ptr<VoiceoverRecorder> recorder = std::exchange(recorder_, nullptr);

    const double outputDuration = preview_.outputDuration();
    const double limit = std::min(outputDuration, end.value_or(outputDuration));
    const bool playerMoved = std::isfinite(playerTime) && playerTime >= start;
    const double estimate = playerMoved ? playerTime : hostNow - playHost_ + start;
    // The player starts at the host instant asked for, and its clock then steers toward the
    // sound device, running a little fast or slow. The take is lined up with what was shown:
    // the instant at which the clock, running on from where it stands now, passed `start`.
    if (playerMoved && shownFromSamples_.empty())
        noteShownFrom(hostNow - (playerTime - start));
    const double shownFrom = shownFromSamples_.empty() ? playHost_ : medianShownFrom();
    double outputEnd = std::min(limit, std::max(start, estimate));
    if (end && limit - outputEnd < kReachedFixedEnd)
        outputEnd = limit;

    QPointer<NarrationController> guard(this);
    runInBackground([recorder, guard, token = attempt_, file = *takeFile_, replacing = replacingID_,
                     start, outputEnd, playHost = shownFrom] {
        std::optional<VoiceoverRecorder::Take> take = recorder->stop();
        std::optional<VoiceoverPlanner::RecordedTake> recorded;
        if (take)
            recorded = VoiceoverPlanner::RecordedTake{take->firstSampleHostTime, take->duration};
        postToMain([guard, token, recorded, file, replacing, start, outputEnd, playHost] {
            // A take abandoned meanwhile stays on disk until the recording is next opened.
            if (guard && guard->attempt_ == token)
                guard->commit(recorded, file, replacing, start, outputEnd, playHost);
        });
    });
}

void NarrationController::commit(const std::optional<VoiceoverPlanner::RecordedTake>& take,
                                 const std::string& file, const std::optional<Uuid>& replacing,
                                 double outputStart, double outputEnd, double playHost) {
    auto folder = recordingFolder();
    if (!folder) {
        endFlow();
        return;
    }
    VoiceoverPlanner::TakeRequest request{take, file, replacing, outputStart, outputEnd, playHost};
    VoiceoverPlanner::TakePlan plan =
        VoiceoverPlanner::planTake(request, edits_.settings().voiceovers, edits_.keptRanges(),
                                   edits_.recording().sourceDuration);
    if (plan.deleteFile) {
        if (auto path = narrationFile(*folder, file)) {
            std::error_code ignored;
            fs::remove(*path, ignored);
        }
    }
    if (!plan.segments.empty()) {
        insertVoiceovers(plan.segments, replacing);
        if (missingFiles_.erase(file) > 0)
            emit changed();
        loadEnvelope(file, take->duration);
        preview_.seek(plan.playhead, true);
    }
    show(QString::fromStdString(plan.notice));
    endFlow();
}

void NarrationController::endFlow() {
    setPhase(phaseOf(VoiceoverPhase::Kind::idle));
    pinsPlayerItem_ = false;
    setInputLevel(0);
    takeFile_.reset();
    replacingID_.reset();
}

void NarrationController::cancelRecording() {
    using Kind = VoiceoverPhase::Kind;
    if (phase_.kind != Kind::preparing && phase_.kind != Kind::countdown &&
        phase_.kind != Kind::recording) {
        return;
    }
    abandonTake();
    show(QStringLiteral("Voiceover cancelled"));
}

void NarrationController::abandonTake() {
    std::shared_ptr<VoiceoverRecorder> recorder = std::exchange(recorder_, nullptr);
    attempt_ = Uuid::random();
    if (!phase_.isIdle())
        stopPlayback();
    endFlow();
    if (recorder)
        discardInBackground(std::move(recorder));
}

void NarrationController::reset() {
    abandonTake();
    for (auto& [file, load] : envelopeLoads_)
        load.stop.request_stop();
    envelopeLoads_.clear();
    envelopes_.clear();
    missingFiles_.clear();
    notice_.reset();
    noticeTimer_->stop();
    emit envelopesChanged();
    emit changed();
}

void NarrationController::reset(const Uuid& token) {
    if (token != attempt_)
        return;
    stopPlayback();
    endFlow();
}

void NarrationController::stopPlayback() {
    media::Player& player = preview_.player();
    if (endObserver_)
        player.removeObserver(*std::exchange(endObserver_, std::nullopt));
    if (boundaryObserver_)
        player.removeObserver(*std::exchange(boundaryObserver_, std::nullopt));
    player.pause();
    player.setMuted(false);
}

// While recording, the take is kept as far as it got. Before that the attempt is dropped.
// While the take is being finished it is still placed, so there is nothing to say.
void NarrationController::onInterruption() {
    using Kind = VoiceoverPhase::Kind;
    switch (phase_.kind) {
        case Kind::recording:
            finishRecording();
            break;
        case Kind::preparing:
        case Kind::countdown:
            cancelRecording();
            show(QStringLiteral("The microphone stopped — try again"));
            break;
        case Kind::finishing:
        case Kind::idle:
            break;
    }
}

// --- Importing

void NarrationController::importAudioFile(const fs::path& file) {
    if (!phase_.isIdle() || !edits_.recording().session)
        return;
    const double at = preview_.currentTime();
    if (!(at < preview_.outputDuration() - kImportMargin)) {
        show(QStringLiteral("Move the playhead to where the audio should start"));
        return;
    }
    const fs::path folder = *recordingFolder();
    QPointer<NarrationController> guard(this);
    runInBackground([guard, file, folder, at] {
        auto info = media::probeMovie(file);
        std::optional<double> length;
        bool hasAudio = false;
        if (info) {
            if (const auto* track = info->firstTrack(media::TrackKind::audio)) {
                hasAudio = true;
                length = track->duration ? track->duration : info->duration;
            }
        }
        postToMain([guard, file, folder, at, hasAudio, length] {
            if (!guard || guard->recordingFolder() != folder)
                return;
            if (!guard->phase_.isIdle()) {
                guard->show(QStringLiteral("Finish the voiceover recording first"));
                return;
            }
            if (!hasAudio || !length || !std::isfinite(*length) || *length <= kShortestImport) {
                guard->show(QStringLiteral("That file has no audio Vellomark can read"));
                return;
            }
            auto copied = copyNarrationImport(folder, file);
            if (!copied) {
                guard->show(QStringLiteral("Couldn’t copy that file: ") +
                            QString::fromStdString(copied.error().message));
                return;
            }
            const EditSession& edits = guard->edits_;
            auto plan = VoiceoverPlanner::planImport(
                *copied, file.stem().string(), *length, at, guard->preview_.outputDuration(),
                edits.keptRanges(), edits.recording().sourceDuration);
            if (plan.segments.empty()) {
                std::error_code ignored;
                fs::remove(folder / *copied, ignored);
            } else {
                guard->insertVoiceovers(plan.segments, std::nullopt);
                guard->loadEnvelope(*copied, *length);
            }
            guard->show(QString::fromStdString(plan.notice));
        });
    });
}

// --- Narration edits

void NarrationController::insertVoiceovers(const std::vector<VoiceoverSegment>& segments,
                                           const std::optional<Uuid>& replacing) {
    if (segments.empty())
        return;
    edits_.editSettings([&](ComposeSettings& settings) {
        settings.voiceovers =
            VoiceoverPlanner::withInserted(settings.voiceovers, segments, replacing);
    });
    edits_.setSelectedVoiceID(segments.front().id);
}

void NarrationController::addMuteAtPlayhead() {
    if (!phase_.isIdle() || !(edits_.recording().sourceDuration >= kShortestRecordingForMute))
        return;
    ClipMap map(edits_.keptRanges(), edits_.recording().sourceDuration);
    auto range = edits_.segmentRange(map.sourceTime(preview_.currentTime()), kMuteLength);
    if (!(range.end - range.start > kShortestSection))
        return;
    VoiceoverSegment mute = VoiceoverPlanner::muteSection(range.start, range.end, 0);
    insertVoiceovers({mute}, std::nullopt);
    statusNotice_.flash(QStringLiteral(
        "Section muted — drag its edges over the part to replace, then Record Here"));
}

void NarrationController::setVoiceOriginalVolume(const Uuid& id, double volume) {
    edits_.editSettings([&](ComposeSettings& settings) {
        for (auto& segment : settings.voiceovers) {
            if (segment.id == id) {
                segment.originalVolume = volume;
                break;
            }
        }
    });
}

std::vector<ReplacedAudioSpan> NarrationController::replacedAudioSpans() const {
    const auto& segments = edits_.settings().voiceovers;
    std::vector<ReplacedAudioSpan> spans;
    if (segments.empty())
        return spans;
    for (const auto& duck : VoiceoverPlanner::ducks(segments, edits_.keptRanges(),
                                                    edits_.recording().sourceDuration)) {
        spans.push_back({duck.start, duck.end, duck.level});
    }
    return spans;
}

// --- Envelopes and missing files

void NarrationController::refreshTakes(const std::vector<VoiceoverSegment>& segments) {
    auto folder = recordingFolder();
    if (!folder)
        return;
    std::map<std::string, std::optional<double>> files;  // with the first segment's length
    for (const auto& segment : segments) {
        if (segment.file)
            files.emplace(*segment.file, segment.fileDuration);
    }
    std::set<std::string> missing;
    for (const auto& [file, duration] : files) {
        auto path = narrationFile(*folder, file);
        std::error_code error;
        if (!path || !fs::exists(*path, error))
            missing.insert(file);
    }
    if (missing != missingFiles_) {
        missingFiles_ = std::move(missing);
        emit changed();
    }
    for (const auto& [file, duration] : files) {
        if (!envelopes_.contains(file) && !envelopeLoads_.contains(file) &&
            !missingFiles_.contains(file)) {
            loadEnvelope(file, duration);
        }
    }
}

void NarrationController::loadEnvelope(const std::string& file, std::optional<double> duration) {
    auto folder = recordingFolder();
    if (!folder)
        return;
    auto path = narrationFile(*folder, file);
    if (!path)
        return;
    if (auto running = envelopeLoads_.find(file); running != envelopeLoads_.end())
        running->second.stop.request_stop();
    EnvelopeLoad& load = envelopeLoads_[file];
    load.generation = ++envelopeGeneration_;
    load.stop = std::stop_source();
    QPointer<NarrationController> guard(this);
    runInBackground([guard, file, folder = *folder, path = *path, length = duration.value_or(0),
                     generation = load.generation, stop = load.stop.get_token()] {
        auto outcome = AudioWaveformExtractor::analyze(path, length, {}, stop);
        postToMain([guard, file, folder, generation, outcome = std::move(outcome)] {
            if (!guard || guard->recordingFolder() != folder)
                return;
            auto load = guard->envelopeLoads_.find(file);
            if (load == guard->envelopeLoads_.end() || load->second.generation != generation)
                return;
            guard->envelopeLoads_.erase(load);
            if (outcome.envelope) {
                guard->envelopes_[file] = *outcome.envelope;
                emit guard->envelopesChanged();
                emit guard->changed();
            }
        });
    });
}

}  // namespace vm
