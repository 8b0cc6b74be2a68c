// The preview: the debounced rebuild of the player's item from the edit, built off the main
// thread and installed in one step, the playback controls on the player (chase seek, exact
// seek, settle wait, play/pause, frame step), the filmstrip and the on-canvas geometry.
#include "editor/editor_preview.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "editor/edit_session.h"
#include "editor/editor_geometry.h"
#include "editor/movie_still.h"
#include "editor/voiceover_controller.h"
#include "media/player/player.h"
#include "models/activity_log.h"
#include "render/click_sound.h"
#include "render/frame_composer.h"
#include "render/pip_video_compositor.h"
#include "runtime/background_pool.h"
#include "runtime/main_thread.h"
#include "timeline/clip_composition_builder.h"

namespace vm {

namespace {

constexpr double kTickSeconds = 1.0 / 30;
constexpr int kFilmstripCount = 16;
constexpr int kDebounceMs = 120;
constexpr int kPinPollMs = 100;
constexpr int kSettlePollMs = 50;
constexpr int kSettlePolls = 80;
constexpr int kPreviewCap = 1600;
constexpr double kChaseTolerance = 1.0 / 30;

bool containsGrown(const CanvasRect& r, QPointF p) {
    constexpr double kGrow = 6;
    return p.x() >= r.x - kGrow && p.x() <= r.maxX() + kGrow && p.y() >= r.y - kGrow &&
           p.y() <= r.maxY() + kGrow;
}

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

EditorPreview::EditorPreview(const OpenRecording& recording, EditSession& edits, QObject* parent)
    : QObject(parent),
      recording_(recording),
      edits_(edits),
      player_(std::make_unique<media::Player>()),
      chase_([this](double time, double tolerance, std::function<void()> landed) {
          // A tolerant seek is a drag through the movie: a nearby key frame may stand in
          // until the exact frame is decoded.
          auto completion = [landed = std::move(landed)](bool) { landed(); };
          if (tolerance > 0) {
              player_->scrub(time, tolerance, std::move(completion));
          } else {
              player_->seek(time, 0, 0, std::move(completion));
          }
      }) {
    timeObserver_ = player_->addPeriodicTimeObserver(kTickSeconds, [this](double t) { onTick(t); });
    connect(player_.get(), &media::Player::rateChanged, this, [this](double rate) {
        if (isPlaying_ != (rate > 0)) {
            isPlaying_ = rate > 0;
            emit changed();
        }
    });
}

EditorPreview::~EditorPreview() {
    proxyJob_.reset();
    player_->removeObserver(timeObserver_);
}

void EditorPreview::setCurrentTime(double time) {
    currentTime_ = time;
    emit playheadChanged(time);
}

bool EditorPreview::narrationIdle() const {
    return !voice_ || voice_->phase().isIdle();
}

void EditorPreview::onTick(double time) {
    setCurrentTime(time);
    if (voice_)
        voice_->playheadMoved(time);
    if (isPlaying_ && narrationIdle() && outputDuration_ > 0.1 && time >= outputDuration_ - 0.02)
        seek(0, true);
}

void EditorPreview::clear() {
    player_->pause();
    // The stage shows nothing of the previous recording while this one loads, nor after,
    // when no frame of it can be decoded where the playhead stands.
    player_->replaceCurrentItem(nullptr);
    outputDuration_ = 0;
    composer_.reset();
    buildFailed_ = false;
    proxyJob_.reset();
    ++rebuildGeneration_;
    isPreparingPreview_ = true;
    filmstrip_.clear();
}

void EditorPreview::start() {
    makeFilmstrip();
    requestRebuild(false);
    makeProxy();
}

void EditorPreview::makeFilmstrip() {
    if (!recording_.session || recording_.sourceDuration <= 0.1)
        return;
    const auto movie = recording_.session->folderURL / RecordingSession::kCaptureMovie;
    const double duration = recording_.sourceDuration;
    const uint64_t generation = recording_.generation;
    QPointer<EditorPreview> preview(this);
    runInBackground([movie, duration, generation, preview] {
        std::vector<QImage> stills;
        for (int i = 0; i < kFilmstripCount; ++i) {
            const double t = (i + 0.5) * duration / kFilmstripCount;
            if (QImage still = movieStill(movie, t, 240, 150); !still.isNull())
                stills.push_back(std::move(still));
        }
        postToMain([preview, generation, stills = std::move(stills)]() mutable {
            if (!preview || preview->recording_.generation != generation)
                return;
            preview->filmstrip_ = std::move(stills);
            emit preview->changed();
        });
    });
}

void EditorPreview::requestRebuild(bool debounce) {
    if (!recording_.isRead())
        return;
    const uint64_t generation = ++rebuildGeneration_;
    if (!isPreparingPreview_) {
        isPreparingPreview_ = true;
        emit changed();
    }
    if (!debounce) {
        startBuild(generation);
        return;
    }
    QTimer::singleShot(kDebounceMs, this, [this, generation] {
        if (generation == rebuildGeneration_)
            startBuild(generation);
    });
}

void EditorPreview::startBuild(uint64_t generation) {
    auto build = std::make_shared<PreviewBuild>();
    build->request = edits_.compositionRequest();
    build->settings = edits_.settings();
    build->settings.keptRanges = edits_.keptRanges();
    build->settings.resolutionCap =
        std::min(edits_.settings().resolutionCap.value_or(kPreviewCap), kPreviewCap);
    build->events = recording_.events;
    build->folder = recording_.session->folderURL;

    QPointer<EditorPreview> preview(this);
    runInBackground([build, preview, generation] {
        if (!build->request.clickTimes.empty())
            build->request.clickSoundAsset = ClickSoundLibrary::url();
        // A throw here would end the process from a pool thread; a build that cannot be
        // made (memory refused for what a damaged log asks) fails like any other.
        try {
            auto built = ClipCompositionBuilder::build(build->request);
            if (built) {
                build->built = std::move(*built);
                build->composer =
                    FrameComposer::make(*build->events, build->settings, build->folder);
                build->proxy = media::PreviewProxy::usable(build->request.asset);
            }
        } catch (const std::exception& e) {
            Diagnostics::log(std::string("Preview build failed: ") + e.what());
            build->composer.reset();
        }
        postToMain([build, preview, generation] {
            if (!preview || generation != preview->rebuildGeneration_)
                return;
            if (!build->composer) {
                preview->isPreparingPreview_ = false;
                preview->buildFailed_ = true;
                emit preview->failed();
                emit preview->changed();
                return;
            }
            preview->installWhenUnpinned(build, generation);
        });
    });
}

void EditorPreview::installWhenUnpinned(std::shared_ptr<PreviewBuild> build, uint64_t generation) {
    if (generation != rebuildGeneration_)
        return;
    if (voice_ && voice_->pinsPlayerItem()) {
        QTimer::singleShot(kPinPollMs, this,
                           [this, build, generation] { installWhenUnpinned(build, generation); });
        return;
    }
    install(*build);
}

void EditorPreview::install(const PreviewBuild& build) {
    const ClipCompositionBuilder::Built& built = *build.built;
    composer_ = build.composer;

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

void EditorPreview::makeProxy() {
    QPointer<EditorPreview> preview(this);
    const uint64_t generation = recording_.generation;
    const std::string name = recording_.session->folderName();
    proxyJob_ = std::make_unique<media::PreviewProxyJob>(
        recording_.session->folderURL / RecordingSession::kCaptureMovie,
        [preview, generation, name](Result<std::filesystem::path> made) {
            if (!made) {
                Diagnostics::log("preview copy not made — " + name + ": " + made.error().message);
                return;
            }
            postToMain([preview, generation] {
                // The new item keeps the playhead and the play state.
                if (preview && generation == preview->recording_.generation &&
                    preview->recording_.events)
                    preview->requestRebuild(false);
            });
        });
}

// --- Playback

void EditorPreview::seek(double time, bool precise) {
    const double t = std::clamp(time, 0.0, std::max(outputDuration_, 0.1));
    setCurrentTime(t);
    chase_.request(t, precise ? 0 : kChaseTolerance);
}

void EditorPreview::seekExactly(double time, std::function<void()> arrived) {
    const double t = std::clamp(time, 0.0, std::max(outputDuration_, 0.1));
    setCurrentTime(t);
    player_->seek(t, 0, 0, [arrived = std::move(arrived)](bool) {
        if (arrived)
            arrived();
    });
}

void EditorPreview::waitForPreviewToSettle(std::function<void()> settled) {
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

void EditorPreview::togglePlayback() {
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

void EditorPreview::stepFrame(int frames) {
    player_->pause();
    if (player_->currentItem() && ((frames >= 1 && player_->canStepForward()) ||
                                   (frames < 0 && player_->canStepBackward()))) {
        player_->step(frames);
        return;
    }
    seek(std::min(std::max(0.0, currentTime_ + frames / 60.0), outputDuration_), true);
}

// --- On-canvas geometry

std::vector<EditorPreview::CanvasItem> EditorPreview::blurFrames() const {
    if (!composer_)
        return {};
    const double t = edits_.playheadSourceTime();
    std::vector<CanvasItem> items;
    for (const RegionFrame& frame : composer_->blurFrames(t, composer_->viewport(t)))
        items.push_back({frame.id, frame.rect});
    return items;
}

std::optional<Uuid> EditorPreview::blurID(QPointF canvasPoint) const {
    const auto frames = blurFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (containsGrown(it->rect, canvasPoint))
            return it->id;
    }
    return std::nullopt;
}

void EditorPreview::setBlurCanvasRect(const Uuid& id, const CanvasRect& rect) {
    if (!composer_ || !recording_.events)
        return;
    const double t = edits_.playheadSourceTime();
    edits_.setBlurRect(id, sourceRectOfCanvas(rect, composer_->viewport(t), composer_->geometry(),
                                              recording_.events->meta.pixelWidth,
                                              recording_.events->meta.pixelHeight));
}

std::optional<Uuid> EditorPreview::textID(QPointF canvasPoint) const {
    if (!composer_)
        return std::nullopt;
    const auto frames = composer_->textFrames(edits_.playheadSourceTime());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (containsGrown(it->frame, canvasPoint))
            return it->id;
    }
    return std::nullopt;
}

std::optional<CanvasRect> EditorPreview::textFrame(const Uuid& id) const {
    if (!composer_)
        return std::nullopt;
    for (const auto& frame : composer_->textFrames(edits_.playheadSourceTime())) {
        if (frame.id == id)
            return frame.frame;
    }
    return std::nullopt;
}

void EditorPreview::moveText(const Uuid& id, QPointF canvasCenter) {
    if (!composer_)
        return;
    edits_.setTextPosition(id, canvasCenter.x() / composer_->canvasW(),
                           1 - canvasCenter.y() / composer_->canvasH());
}

}  // namespace vm
