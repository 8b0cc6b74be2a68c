#include "render/export_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "base/thread_name.h"
#include "image/thread_pool.h"
#include "image/yuv_convert.h"
#include "media/audio_mix_renderer.h"
#include "render/export_frame_source.h"

namespace vm {

namespace {

constexpr auto kWait = std::chrono::milliseconds(3);
// Frames in flight besides those being drawn: enough to keep drawing while the encoder takes
// the previous frame.
constexpr size_t kEncoderQueueDepth = 2;
// Threads that draw frames at once: each also splits its pixel work across the shared pool,
// so a few are enough to keep every core busy while one waits on a conversion or a lock.
constexpr int kMaxDrawingThreads = 4;
// Canvas bytes the drawing threads may hold at once; a huge canvas gets fewer threads.
constexpr int64_t kDrawingMemory = int64_t{512} << 20;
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

// Adds the wall seconds between its making and its end to a stage's total.
class StageTimer {
  public:
    explicit StageTimer(std::atomic<double>& total)
        : total_(total), start_(std::chrono::steady_clock::now()) {}
    ~StageTimer() {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
        total_.fetch_add(spent.count());
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

  private:
    std::atomic<double>& total_;
    std::chrono::steady_clock::time_point start_;
};

media::ImageView viewOf(const QImage& image) {
    media::ImageView view;
    view.format = media::PixelFormat::bgra;
    view.width = image.width();
    view.height = image.height();
    view.data[0] = image.constBits();
    view.stride[0] = static_cast<int>(image.bytesPerLine());
    return view;
}

// A finished frame converted to 4:2:0 for the encoder, made on a drawing thread straight
// into memory the encoder takes without a copy; reused from frame to frame.
class YuvPicture {
  public:
    // False when memory ran out.
    bool convert(const QImage& image) {
        if (!picture_ || picture_->width() != image.width() ||
            picture_->height() != image.height()) {
            auto made = media::EncoderPicture::make(image.width(), image.height());
            if (!made) {
                return false;
            }
            picture_.emplace(std::move(made.value()));
        } else if (!picture_->makeWritable()) {
            return false;
        }
        image::bgraToYuv420(image.constBits(), image.bytesPerLine(), image.width(), image.height(),
                            {picture_->plane(0), picture_->stride(0), picture_->plane(1),
                             picture_->stride(1), picture_->plane(2), picture_->stride(2)});
        return true;
    }

    const media::EncoderPicture& picture() const { return *picture_; }

  private:
    std::optional<media::EncoderPicture> picture_;
};

int drawingThreads(int width, int height) {
    const int64_t frameBytes = std::max<int64_t>(int64_t{width} * height * 4, 1);
    int threads = std::clamp(image::ThreadPool::usableCores(), 1, kMaxDrawingThreads);
    while (threads > 1 && threads * frameBytes > kDrawingMemory) {
        --threads;
    }
    return threads;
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

ExportRenderer::StageSeconds ExportRenderer::stageSeconds() const {
    std::lock_guard guard(lock_);
    return stages_;
}

// One export, in four stages on threads of their own: the reading loop on the caller's
// thread picks each output frame's pictures in order and queues the frame; drawing threads
// compose queued frames (several at once, each converting its source pictures and its
// result) in any order; the encoding thread hands finished frames to the writer strictly in
// order; the audio pump writes the sound beside them. The queue bounds the frames in
// flight. Its destructor stops and joins every thread and closes the file, so nothing
// outlives the export whichever way it ends.
class ExportRun {
  public:
    ExportRun(ExportRenderer& owner, const ExportRenderer::Progress& progress)
        : owner_(owner), progress_(progress) {}
    ~ExportRun() {
        stopThreads();
        std::lock_guard guard(owner_.lock_);
        owner_.stages_ = {readBusy_, composeBusy_, encodeBusy_};
    }

    Result<void> run(const media::Composition& composition, const ClipMap& clipMap,
                     const FrameDrawer& composer, const ExportOptions& options,
                     std::optional<int32_t> cameraTrackID,
                     const std::optional<media::AudioMix>& audioMix,
                     const media::Transform& screenTransform, const std::filesystem::path& to);

  private:
    // One output frame on its way from the reading loop through a drawing thread to the
    // encoder.
    struct Frame {
        enum class State { queued, drawing, drawn };
        State state = State::queued;
        double time = 0;        // output seconds
        double sourceTime = 0;  // recording seconds
        ExportFrameSource::Picture screen, camera;
        QImage image;            // the drawn frame, when it goes to the encoder as colour
        YuvPicture yuv;          // or as 4:2:0, converted on the drawing thread
        bool converted = false;  // `yuv` holds the frame (a drawing of the canvas's size)
        bool failed = false;     // no picture could be drawn
    };

    Result<void> setUp(const media::Composition& composition, const FrameDrawer& composer,
                       const ExportOptions& options, std::optional<int32_t> cameraTrackID,
                       const std::optional<media::AudioMix>& audioMix,
                       const media::Transform& screenTransform, const std::filesystem::path& to);
    void startThreads(const FrameDrawer& composer);
    Result<void> frameLoop(const ClipMap& clipMap);
    Result<void> finish();
    Result<ExportFrameSource::Picture> read(bool screen, double t);
    Result<void> recover(double t, const Error& e);
    Result<void> waitForRoom();
    std::optional<Error> failure();
    void reportProgress(double p);
    void draw(const FrameDrawer& composer);
    void encode();
    Result<void> pumpAudio(media::AudioMixRenderer& audio);
    void stopThreads();

    ExportRenderer& owner_;
    const ExportRenderer::Progress& progress_;
    ExportEncoding encoding_;
    bool yuvOutput_ = false;  // frames of the canvas's size reach the encoder as 4:2:0
    std::optional<ExportFrameSource> source_;
    std::optional<media::AudioMixRenderer> audio_;
    int failureCount_ = 0;
    double lastFailure_ = -1;

    std::optional<StagedFile> file_;  // replaces the target once the movie is complete
    std::mutex writerMutex_;          // the writer takes one call at a time: video or audio
    std::optional<media::MovieWriter> writer_;

    std::mutex queueMutex_;  // guards everything down to failure_
    std::condition_variable queueChanged_;
    std::deque<std::shared_ptr<Frame>> queue_;  // in output order, oldest first
    size_t queueDepth_ = 2;
    bool queueClosed_ = false;       // no frame will be added; threads leave once it is empty
    std::vector<YuvPicture> spare_;  // converted pictures the encoder is done with
    std::optional<Error> failure_;   // the first failure of drawing or writing
    std::vector<std::thread> drawers_;
    std::thread encoder_;

    std::thread pump_;
    std::atomic<bool> stopPump_{false};
    std::atomic<double> videoTime_{0};  // output seconds handed to the encoder so far
    Result<void> pumpResult_;

    std::atomic<double> readBusy_{0}, composeBusy_{0}, encodeBusy_{0};  // seconds per stage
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
    startThreads(composer);
    if (auto frames = frameLoop(clipMap); !frames) {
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
    // The software encoders take 4:2:0 at an even size; an odd one is left to the writer,
    // which encodes it in 4:4:4.
    yuvOutput_ = encoding_.width % 2 == 0 && encoding_.height % 2 == 0;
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

void ExportRun::startThreads(const FrameDrawer& composer) {
    const int drawers = composer.concurrent ? drawingThreads(encoding_.width, encoding_.height) : 1;
    queueDepth_ = static_cast<size_t>(drawers) + kEncoderQueueDepth;
    encoder_ = std::thread([this] {
        nameCurrentThread("export-encode");
        encode();
    });
    for (int i = 0; i < drawers; ++i) {
        drawers_.emplace_back([this, &composer] {
            nameCurrentThread("export-draw");
            draw(composer);
        });
    }
    if (audio_) {
        pump_ = std::thread([this] {
            nameCurrentThread("export-audio");
            pumpResult_ = pumpAudio(*audio_);
        });
    }
}

Result<void> ExportRun::frameLoop(const ClipMap& clipMap) {
    const double duration = clipMap.outputDuration();
    for (int64_t n = 0;; ++n) {
        if (owner_.isCancelled()) {
            return cancellationError();
        }
        if (auto failed = failure()) {
            return *failed;
        }
        const double t = static_cast<double>(n) / encoding_.fps;
        if (!(t < duration)) {
            source_->endDamage(duration);
            return {};
        }
        if (auto room = waitForRoom(); !room) {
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
        auto frame = std::make_shared<Frame>();
        frame->time = t;
        frame->sourceTime = clipMap.sourceTime(t);
        frame->screen = std::move(screen.value());
        frame->camera = std::move(camera.value());
        {
            std::lock_guard guard(queueMutex_);
            queue_.push_back(std::move(frame));
        }
        queueChanged_.notify_all();
        if (duration > 0) {
            reportProgress(std::min(1.0, t / duration));
        }
    }
}

Result<ExportFrameSource::Picture> ExportRun::read(bool screen, double t) {
    StageTimer timer(readBusy_);
    return source_->sharedPictureAt(screen, t,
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

Result<void> ExportRun::waitForRoom() {
    std::unique_lock guard(queueMutex_);
    while (queue_.size() >= queueDepth_ && !failure_) {
        guard.unlock();
        if (owner_.isCancelled()) {
            return cancellationError();
        }
        guard.lock();
        queueChanged_.wait_for(guard, kWait);
    }
    if (failure_) {
        return *failure_;
    }
    return {};
}

std::optional<Error> ExportRun::failure() {
    std::lock_guard guard(queueMutex_);
    return failure_;
}

void ExportRun::reportProgress(double p) {
    if (p - owner_.lastReportedProgress_ >= 0.01) {
        owner_.lastReportedProgress_ = p;
        if (progress_) {
            progress_(p);
        }
    }
}

void ExportRun::draw(const FrameDrawer& composer) {
    for (;;) {
        std::shared_ptr<Frame> frame;
        YuvPicture target;
        {
            std::unique_lock guard(queueMutex_);
            auto next = queue_.end();
            queueChanged_.wait(guard, [&] {
                next = std::find_if(queue_.begin(), queue_.end(),
                                    [](const auto& f) { return f->state == Frame::State::queued; });
                return next != queue_.end() || queueClosed_;
            });
            if (next == queue_.end()) {
                return;
            }
            frame = *next;
            frame->state = Frame::State::drawing;
            if (yuvOutput_ && !spare_.empty()) {
                target = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        {
            StageTimer timer(composeBusy_);
            const QImage* camera = frame->camera ? &frame->camera->image() : nullptr;
            const std::optional<image::YuvFrameView> decoded = frame->screen->decoded();
            QImage image =
                decoded && composer.composeDecoded
                    ? composer.composeDecoded(*decoded, camera, frame->sourceTime)
                    : composer.compose(frame->screen->image(), camera, frame->sourceTime);
            frame->screen.reset();
            frame->camera.reset();
            if (image.isNull()) {
                frame->failed = true;
            } else if (yuvOutput_ && image.width() == encoding_.width &&
                       image.height() == encoding_.height) {
                if (target.convert(image)) {
                    frame->yuv = std::move(target);
                    frame->converted = true;
                } else {
                    frame->failed = true;
                }
            } else {
                frame->image = std::move(image);
            }
        }
        {
            std::lock_guard guard(queueMutex_);
            frame->state = Frame::State::drawn;
        }
        queueChanged_.notify_all();
    }
}

void ExportRun::encode() {
    for (;;) {
        std::shared_ptr<Frame> next;
        {
            std::unique_lock guard(queueMutex_);
            queueChanged_.wait(guard, [this] {
                return (!queue_.empty() && queue_.front()->state == Frame::State::drawn) ||
                       (queue_.empty() && queueClosed_);
            });
            if (queue_.empty()) {
                return;
            }
            next = queue_.front();
        }
        Result<void> written;
        if (next->failed) {
            written =
                Error::make(ExportRenderer::kNoOutputFrame, "Could not allocate an output frame.");
        } else {
            std::lock_guard writing(writerMutex_);
            StageTimer timer(encodeBusy_);
            written = next->converted ? writer_->writeVideo(next->yuv.picture(), next->time)
                                      : writer_->writeVideo(viewOf(next->image), next->time);
        }
        videoTime_ = next->time;
        {
            std::lock_guard guard(queueMutex_);
            if (!queue_.empty() && queue_.front() == next) {
                // A failed export may have dropped the queue meanwhile.
                queue_.pop_front();
            }
            if (next->converted) {
                spare_.push_back(std::move(next->yuv));
            }
            if (!written) {
                failure_ = written.error();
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
    for (std::thread& drawer : drawers_) {
        drawer.join();
    }
    drawers_.clear();
    if (auto failed = failure()) {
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
    for (std::thread& drawer : drawers_) {
        drawer.join();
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
