// The editor model's preview: the debounced rebuild of the player's item from the edit,
// built off the main thread and installed in one step, and the playback controls on the
// player (chase seek, exact seek, settle wait, play/pause, frame step).
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "editor/editor_model.h"
#include "editor/main_thread.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "render/click_sound.h"
#include "render/frame_composer.h"
#include "render/pip_video_compositor.h"
#include "timeline/clip_composition_builder.h"

namespace vm {

namespace {

constexpr int kDebounceMs = 120;
constexpr int kPinPollMs = 100;
constexpr int kSettlePollMs = 50;
constexpr int kSettlePolls = 80;
constexpr int kPreviewCap = 1600;
constexpr double kChaseTolerance = 1.0 / 30;

const QString kPreviewFailed = QStringLiteral(
    "This recording’s video couldn’t be prepared for editing — the file may be incomplete or "
    "damaged.");

}  // namespace

// What one preview build captured on the main thread and produced off it.
struct PreviewBuild {
    ClipCompositionBuilder::Request request;
    ComposeSettings settings;  // the preview's: clips in, canvas capped
    std::shared_ptr<const EventsFile> events;
    std::optional<std::filesystem::path> folder;

    std::optional<ClipCompositionBuilder::Built> built;
    std::shared_ptr<const FrameComposer> composer;
    std::optional<std::filesystem::path> proxy;  // the screen movie's, when usable
};

void EditorModel::requestRebuild(bool debounce) {
    if (!events_ || !session_)
        return;
    const uint64_t generation = ++rebuildGeneration_;
    if (!isPreparingPreview_) {
        isPreparingPreview_ = true;
        emit changed();
    }
    if (!debounce) {
        startPreviewBuild(generation);
        return;
    }
    QTimer::singleShot(kDebounceMs, this, [this, generation] {
        if (generation == rebuildGeneration_)
            startPreviewBuild(generation);
    });
}

ClipCompositionBuilder::Request EditorModel::compositionRequest() const {
    const std::filesystem::path f = session_->folderURL;
    ClipCompositionBuilder::Request r;
    r.asset = f / RecordingSession::kCaptureMovie;
    r.keptRanges = keptRanges_;
    r.fullDuration = sourceDuration_;
    std::error_code error;
    if (std::filesystem::exists(f / RecordingSession::kCameraMovie, error))
        r.cameraAsset = f / RecordingSession::kCameraMovie;
    r.cameraDelay = events_->meta.cameraDelay.value_or(0);
    r.musicAsset = musicURL_;
    r.musicVolume = static_cast<float>(musicVolume_);
    if (settings_.clickSound) {
        for (const auto& click : events_->clicks)
            r.clickTimes.push_back(click.t);
    }
    r.voiceovers = settings_.voiceovers;
    r.voiceoverFolder = f;
    return r;
}

void EditorModel::startPreviewBuild(uint64_t generation) {
    auto build = std::make_shared<PreviewBuild>();
    build->request = compositionRequest();
    build->settings = settings_;
    build->settings.keptRanges = keptRanges_;
    build->settings.resolutionCap =
        std::min(settings_.resolutionCap.value_or(kPreviewCap), kPreviewCap);
    build->events = events_;
    build->folder = session_->folderURL;

    QPointer<EditorModel> model(this);
    runInBackground([build, model, generation] {
        if (!build->request.clickTimes.empty())
            build->request.clickSoundAsset = ClickSoundLibrary::url();
        auto built = ClipCompositionBuilder::build(build->request);
        if (built) {
            build->built = std::move(*built);
            build->composer = FrameComposer::make(*build->events, build->settings, build->folder);
            build->proxy = media::PreviewProxy::usable(build->request.asset);
        }
        postToMain([build, model, generation] {
            if (!model || generation != model->rebuildGeneration_)
                return;
            if (!build->composer) {
                model->isPreparingPreview_ = false;
                model->loadError_ = kPreviewFailed;
                emit model->changed();
                return;
            }
            model->installWhenUnpinned(build, generation);
        });
    });
}

void EditorModel::installWhenUnpinned(std::shared_ptr<PreviewBuild> build, uint64_t generation) {
    if (generation != rebuildGeneration_)
        return;
    if (voice_ && voice_->pinsPlayerItem()) {
        QTimer::singleShot(kPinPollMs, this,
                           [this, build, generation] { installWhenUnpinned(build, generation); });
        return;
    }
    installPreview(*build);
}

void EditorModel::installPreview(const PreviewBuild& build) {
    const ClipCompositionBuilder::Built& built = *build.built;
    previewComposer_ = build.composer;

    media::VideoComposition video;
    video.renderWidth = build.composer->canvasW();
    video.renderHeight = build.composer->canvasH();
    video.frameDuration = media::kTicksPerSecond / 60;
    if (built.composition.track(built.screenTrackID))
        video.trackIDs.push_back(built.screenTrackID);
    if (built.cameraTrackID && built.composition.track(*built.cameraTrackID))
        video.trackIDs.push_back(*built.cameraTrackID);
    PiPVideoCompositor::Config config{build.composer,        built.clipMap,
                                      built.screenTrackID,   built.cameraTrackID,
                                      built.screenTransform, video.id()};
    if (build.proxy)
        PiPVideoCompositor::allowProxy(video, config, build.request.asset, *build.proxy);
    PiPVideoCompositor::install(video, std::move(config));

    const double keep = std::max(0.0, std::min(currentTime_, built.clipMap.outputDuration()));
    const bool wasPlaying = isPlaying_;
    auto item = std::make_shared<media::PlayerItem>();
    item->composition = built.composition;
    item->videoComposition = std::move(video);
    item->audioMix = built.audioMix;
    player_->replaceCurrentItem(std::move(item));
    outputDuration_ = built.clipMap.outputDuration();
    if (keep > 0.05)
        seek(keep, true);
    else
        setCurrentTime(0);
    if (wasPlaying)
        player_->play();
    isPreparingPreview_ = false;
    emit changed();
}

void EditorModel::makePreviewProxy() {
    QPointer<EditorModel> model(this);
    const uint64_t generation = loadGeneration_;
    const std::string name = session_->folderName();
    proxyJob_ = std::make_unique<media::PreviewProxyJob>(
        session_->folderURL / RecordingSession::kCaptureMovie,
        [model, generation, name](Result<std::filesystem::path> made) {
            if (!made) {
                Diagnostics::log("preview copy not made — " + name + ": " + made.error().message);
                return;
            }
            postToMain([model, generation] {
                // The new item keeps the playhead and the play state.
                if (model && generation == model->loadGeneration_ && model->events_)
                    model->requestRebuild(false);
            });
        });
}

// --- Playback

void EditorModel::seek(double time, bool precise) {
    const double t = std::clamp(time, 0.0, std::max(outputDuration_, 0.1));
    setCurrentTime(t);
    chase_.request(t, precise ? 0 : kChaseTolerance);
}

void EditorModel::seekExactly(double time, std::function<void()> arrived) {
    const double t = std::clamp(time, 0.0, std::max(outputDuration_, 0.1));
    setCurrentTime(t);
    player_->seek(t, 0, 0, [arrived = std::move(arrived)](bool) {
        if (arrived)
            arrived();
    });
}

void EditorModel::waitForPreviewToSettle(std::function<void()> settled) {
    if (!isPreparingPreview_) {
        settled();
        return;
    }
    auto* timer = new QTimer(this);
    timer->setInterval(kSettlePollMs);
    connect(timer, &QTimer::timeout, this, [this, timer, polls = 1, settled]() mutable {
        if (isPreparingPreview_ && polls++ < kSettlePolls)
            return;
        timer->stop();
        timer->deleteLater();
        settled();
    });
    timer->start();
}

void EditorModel::togglePlayback() {
    if (voice_) {
        const VoiceoverPhase phase = voice_->phase();
        if (phase.isRecording()) {
            voice_->finishRecording();
            return;
        }
        if (!phase.isIdle())
            return;
    }
    if (isPlaying_) {
        player_->pause();
        return;
    }
    if (currentTime_ >= outputDuration_ - 0.05)
        seek(0, true);
    player_->play();
}

void EditorModel::stepFrame(int frames) {
    player_->pause();
    if (player_->currentItem() && ((frames >= 1 && player_->canStepForward()) ||
                                   (frames < 0 && player_->canStepBackward()))) {
        player_->step(frames);
        return;
    }
    seek(std::min(std::max(0.0, currentTime_ + frames / 60.0), outputDuration_), true);
}

}  // namespace vm
