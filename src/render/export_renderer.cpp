#include "render/export_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

#include "platform/file_io.h"
#include "platform/media/audio_mix_renderer.h"
#include "render/export_frame_source.h"

namespace vm {

namespace {

constexpr auto kWait = std::chrono::milliseconds(3);
// Frames composed but not yet handed to the encoder: enough to keep composing while the
// encoder converts the previous frame, few enough to hold little memory at 8K.
constexpr size_t kEncoderQueueDepth = 2;
// How far the audio pump may run ahead of the video, so the muxer never holds more than a
// second of either stream while it interleaves them.
constexpr double kAudioLead = 1.0;
constexpr int64_t kAudioChunkFrames = 4800;
// Failures of the video reader within this many seconds of the previous one form a run.
constexpr double kFailureRunGap = 2.0;
constexpr int kMaxRecoveries = 4;

const char* const kStageReading = "reading the video (after repeated recovery attempts)";
const char* const kStageReopening = "reopening the video";
const char* const kStageAudio = "reading the audio";

media::ImageView viewOf(const QImage& image) {
    media::ImageView view;
    view.format = media::PixelFormat::bgra;
    view.width = image.width();
    view.height = image.height();
    view.data[0] = image.constBits();
    view.stride[0] = static_cast<int>(image.bytesPerLine());
    return view;
}

}  // namespace

ExportEncoding ExportEncoding::choose(double canvasWidth, double canvasHeight,
                                      const ExportOptions& options) {
    ExportEncoding e;
    e.width = static_cast<int>(canvasWidth);
    e.height = static_cast<int>(canvasHeight);
    const bool hevc = options.hevc || e.width > 4096 || e.height > 2304;
    e.codec = hevc ? media::VideoCodec::hevc : media::VideoCodec::h264;
    e.fps = std::clamp(options.fps, 10, 60);
    const double pixelsPerSecond = static_cast<double>(int64_t{e.width} * e.height * e.fps);
    const auto rate = static_cast<int64_t>(pixelsPerSecond * (hevc ? 0.05 : 0.09));
    e.bitRate = std::clamp<int64_t>(rate, 8'000'000, 60'000'000);
    return e;
}

Error ExportRenderer::annotated(const std::optional<Error>& e, const std::string& stage,
                                std::optional<double> at, const std::string& fallback) {
    if (!e) {
        return Error::make(kUnreadable, fallback);
    }
    std::string time;
    if (at) {
        const auto seconds = static_cast<long long>(*at);
        char text[48];
        std::snprintf(text, sizeof text, " near %lld:%02lld", seconds / 60, seconds % 60);
        time = text;
    }
    Error result{e->domain, e->code, e->message + " — while " + stage + time + ".", {}};
    return std::move(result).causedBy(*e);
}

void ExportRenderer::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool ExportRenderer::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

// One export: the frame loop on the caller's thread, the encoding thread and the audio
// pump. Its destructor stops and joins both threads and closes the file, so nothing
// outlives the export whichever way it ends.
class ExportRun {
  public:
    ExportRun(ExportRenderer& owner, const ExportRenderer::Progress& progress)
        : owner_(owner), progress_(progress) {}
    ~ExportRun() { stopThreads(); }

    Result<void> run(const media::Composition& composition, const ClipMap& clipMap,
                     const FrameDrawer& composer, const ExportOptions& options,
                     std::optional<int32_t> cameraTrackID,
                     const std::optional<media::AudioMix>& audioMix,
                     const media::Transform& screenTransform, const std::filesystem::path& to);

  private:
    struct Pending {
        QImage image;
        double time = 0;
    };

    Result<void> setUp(const media::Composition& composition, const FrameDrawer& composer,
                       const ExportOptions& options, std::optional<int32_t> cameraTrackID,
                       const std::optional<media::AudioMix>& audioMix,
                       const media::Transform& screenTransform, const std::filesystem::path& to);
    Result<void> frameLoop(const ClipMap& clipMap, const FrameDrawer& composer);
    Result<void> finish();
    Result<const QImage*> read(bool screen, double t);
    Result<void> recover(double t, const Error& e);
    Result<void> waitForEncoder();
    std::optional<Error> writerFailure();
    void reportProgress(double p);
    void encode();
    Result<void> pumpAudio(media::AudioMixRenderer& audio);
    void stopThreads();

    ExportRenderer& owner_;
    const ExportRenderer::Progress& progress_;
    ExportEncoding encoding_;
    std::optional<ExportFrameSource> source_;
    std::optional<media::AudioMixRenderer> audio_;
    int failureCount_ = 0;
    double lastFailure_ = -1;

    std::optional<StagedFile> file_;  // replaces the target once the movie is complete
    std::mutex writerMutex_;          // the writer takes one call at a time: video or audio
    std::optional<media::MovieWriter> writer_;

    std::mutex queueMutex_;  // guards the three below
    std::condition_variable queueChanged_;
    std::deque<Pending> queue_;
    bool queueClosed_ = false;
    std::optional<Error> writerFailure_;
    std::thread encoder_;

    std::thread pump_;
    std::atomic<bool> stopPump_{false};
    std::atomic<double> videoTime_{0};  // output seconds handed to the encoder so far
    Result<void> pumpResult_;
};

Result<void> ExportRun::run(const media::Composition& composition, const ClipMap& clipMap,
                            const FrameDrawer& composer, const ExportOptions& options,
                            std::optional<int32_t> cameraTrackID,
                            const std::optional<media::AudioMix>& audioMix,
                            const media::Transform& screenTransform,
                            const std::filesystem::path& to) {
    if (auto ready =
            setUp(composition, composer, options, cameraTrackID, audioMix, screenTransform, to);
        !ready) {
        return ready;
    }
    if (owner_.isCancelled()) {
        return cancellationError();
    }
    encoder_ = std::thread([this] { encode(); });
    if (audio_) {
        pump_ = std::thread([this] { pumpResult_ = pumpAudio(*audio_); });
    }
    if (auto frames = frameLoop(clipMap, composer); !frames) {
        return frames;
    }
    return finish();
}

Result<void> ExportRun::setUp(const media::Composition& composition, const FrameDrawer& composer,
                              const ExportOptions& options, std::optional<int32_t> cameraTrackID,
                              const std::optional<media::AudioMix>& audioMix,
                              const media::Transform& screenTransform,
                              const std::filesystem::path& to) {
    auto tracks = ExportFrameSource::chooseTracks(composition, cameraTrackID);
    if (!tracks) {
        return Error::make(ExportRenderer::kNoVideoTrack, "No video track found.");
    }
    auto source = ExportFrameSource::open(composition, *tracks, screenTransform, owner_.failures_);
    if (!source) {
        return source.error();
    }
    source_.emplace(std::move(source.value()));
    if (!composition.trackIDs(media::TrackKind::audio).empty()) {
        auto audio =
            media::AudioMixRenderer::open(composition, audioMix.value_or(media::AudioMix{}));
        if (!audio) {
            return audio.error();
        }
        audio_.emplace(std::move(audio.value()));
    }
    encoding_ = ExportEncoding::choose(composer.canvasWidth, composer.canvasHeight, options);
    auto file = StagedFile::create(to);
    if (!file) {
        return file.error();
    }
    file_.emplace(std::move(file.value()));

    media::MovieWriterSettings settings;
    settings.container = media::Container::mp4;
    media::VideoTrackSettings video;
    video.codec = encoding_.codec;
    video.width = encoding_.width;
    video.height = encoding_.height;
    video.frameRate = encoding_.fps;
    video.bitRate = encoding_.bitRate;
    video.keyFrameInterval = 2.0;
    video.frameReordering = false;
    video.timeScale = encoding_.fps;  // frame n at exactly n / rate
    settings.video = video;
    if (audio_) {
        settings.audio.push_back(media::AudioTrackSettings{48000, 2, 192000});
    }
    auto writer = media::MovieWriter::create(file_->path(), settings);
    if (!writer) {
        return writer.error();
    }
    writer_.emplace(std::move(writer.value()));
    return {};
}

Result<void> ExportRun::frameLoop(const ClipMap& clipMap, const FrameDrawer& composer) {
    const double duration = clipMap.outputDuration();
    for (int64_t n = 0;; ++n) {
        if (owner_.isCancelled()) {
            return cancellationError();
        }
        if (auto failed = writerFailure()) {
            return *failed;
        }
        const double t = static_cast<double>(n) / encoding_.fps;
        if (!(t < duration)) {
            source_->endDamage(duration);
            return {};
        }
        if (auto room = waitForEncoder(); !room) {
            return room;
        }
        auto screen = read(true, t);
        if (!screen) {
            return screen.error();
        }
        if (!screen.value()) {
            return Error::make(ExportRenderer::kNoVideoFrames,
                               "The recording contains no video frames.");
        }
        auto camera = read(false, t);
        if (!camera) {
            return camera.error();
        }
        QImage frame = composer.compose(*screen.value(), camera.value(), clipMap.sourceTime(t));
        if (frame.isNull()) {
            return Error::make(ExportRenderer::kNoOutputFrame,
                               "Could not allocate an output frame.");
        }
        {
            std::lock_guard guard(queueMutex_);
            queue_.push_back({std::move(frame), t});
        }
        queueChanged_.notify_all();
        videoTime_ = t;
        if (duration > 0) {
            reportProgress(std::min(1.0, t / duration));
        }
    }
}

Result<const QImage*> ExportRun::read(bool screen, double t) {
    return source_->pictureAt(screen, t,
                              [this](double at, const Error& e) { return recover(at, e); });
}

Result<void> ExportRun::recover(double t, const Error& e) {
    if (t - lastFailure_ > kFailureRunGap) {
        failureCount_ = 0;
    }
    if (++failureCount_ > kMaxRecoveries) {
        return ExportRenderer::annotated(e, kStageReading, t,
                                         "The recording could not be fully read.");
    }
    if (auto reopened = source_->reopen(); !reopened) {
        return ExportRenderer::annotated(reopened.error(), kStageReopening, t,
                                         "The recording could not be reopened.");
    }
    std::fprintf(stderr, "[Export] decoder died at %.1fs (%d) — recovered with a fresh reader\n", t,
                 e.code);
    lastFailure_ = t;
    return {};
}

Result<void> ExportRun::waitForEncoder() {
    std::unique_lock guard(queueMutex_);
    while (queue_.size() >= kEncoderQueueDepth && !writerFailure_) {
        guard.unlock();
        if (owner_.isCancelled()) {
            return cancellationError();
        }
        guard.lock();
        queueChanged_.wait_for(guard, kWait);
    }
    if (writerFailure_) {
        return *writerFailure_;
    }
    return {};
}

std::optional<Error> ExportRun::writerFailure() {
    std::lock_guard guard(queueMutex_);
    return writerFailure_;
}

void ExportRun::reportProgress(double p) {
    if (p - owner_.lastReportedProgress_ >= 0.01) {
        owner_.lastReportedProgress_ = p;
        if (progress_) {
            progress_(p);
        }
    }
}

void ExportRun::encode() {
    for (;;) {
        Pending next;
        {
            std::unique_lock guard(queueMutex_);
            queueChanged_.wait(guard, [this] { return !queue_.empty() || queueClosed_; });
            if (queue_.empty()) {
                return;
            }
            next = queue_.front();
        }
        Result<void> written;
        {
            std::lock_guard writing(writerMutex_);
            written = writer_->writeVideo(viewOf(next.image), next.time);
        }
        {
            std::lock_guard guard(queueMutex_);
            if (!queue_.empty()) {  // a failed export may have dropped the queue meanwhile
                queue_.pop_front();
            }
            if (!written) {
                writerFailure_ = written.error();
                queue_.clear();
                queueClosed_ = true;
            }
        }
        queueChanged_.notify_all();
        if (!written) {
            return;
        }
    }
}

Result<void> ExportRun::pumpAudio(media::AudioMixRenderer& audio) {
    std::vector<float> samples(kAudioChunkFrames * 2);
    const media::Ticks end = audio.duration();
    media::Ticks at = 0;
    while (at < end) {
        if (stopPump_) {
            return {};  // the export failed elsewhere; its own error is the one reported
        }
        if (owner_.isCancelled()) {
            return cancellationError();
        }
        if (media::secondsFromTicks(at) > videoTime_ + kAudioLead) {
            std::this_thread::sleep_for(kWait);
            continue;
        }
        const int64_t frames = std::min<int64_t>(kAudioChunkFrames, end - at);
        if (auto rendered = audio.render(at, frames, samples.data()); !rendered) {
            return ExportRenderer::annotated(rendered.error(), kStageAudio, std::nullopt,
                                             "The recording's audio could not be fully read.");
        }
        std::lock_guard writing(writerMutex_);
        if (auto written = writer_->writeAudio(0, samples.data(), frames); !written) {
            return written.error();
        }
        at += frames;
    }
    return {};
}

Result<void> ExportRun::finish() {
    {
        std::lock_guard guard(queueMutex_);
        queueClosed_ = true;
    }
    queueChanged_.notify_all();
    encoder_.join();
    if (auto failed = writerFailure()) {
        return *failed;
    }
    videoTime_ = std::numeric_limits<double>::infinity();
    if (pump_.joinable()) {
        pump_.join();
        if (!pumpResult_) {
            return pumpResult_;
        }
    }
    if (owner_.isCancelled()) {
        return cancellationError();
    }
    auto finished = writer_->finish();
    if (owner_.isCancelled()) {
        return cancellationError();
    }
    if (!finished) {
        return finished;
    }
    writer_.reset();
    if (auto committed = file_->commit(); !committed) {
        return committed;
    }
    if (progress_) {
        progress_(1.0);
    }
    return {};
}

void ExportRun::stopThreads() {
    stopPump_ = true;
    {
        std::lock_guard guard(queueMutex_);
        queue_.clear();
        queueClosed_ = true;
    }
    queueChanged_.notify_all();
    if (encoder_.joinable()) {
        encoder_.join();
    }
    if (pump_.joinable()) {
        pump_.join();
    }
    writer_.reset();
}

Result<void> ExportRenderer::exportMovie(
    const media::Composition& composition, const ClipMap& clipMap, const FrameDrawer& composer,
    const ExportOptions& options, std::optional<int32_t> cameraTrackID,
    const std::optional<media::AudioMix>& audioMix, const media::Transform& screenTransform,
    const std::filesystem::path& to, const Progress& progress) {
    ExportRun run(*this, progress);
    return run.run(composition, clipMap, composer, options, cameraTrackID, audioMix,
                   screenTransform, to);
}

}  // namespace vm
