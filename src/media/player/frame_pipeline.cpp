#include "media/player/frame_pipeline.h"

#include <algorithm>
#include <chrono>

#include "base/thread_name.h"
#include "image/resample.h"
#include "image/thread_pool.h"

namespace vm::media {

namespace {
// Render threads: enough to keep the cores busy between two frames' serial stretches, few
// enough that a frame's own pixel work (spread over the shared pool) is not starved.
constexpr int kMostRenderers = 4;
// Pixels of the source frames last decoded kept per track: steps and scrubs back through
// them need no seek (24 frames of a 2880×1800 recording, 90 of 1920×1080).
constexpr size_t kKeepRecentBytes = size_t{192} << 20;
// Seconds; the presenting thread re-reads the clock this often.
constexpr double kLongestWait = 0.005;
// Composed frames waiting for their time: at 60 frames a second six of them ride out a stall
// of a tenth of a second; the bytes cap keeps frames for a large display to a few.
constexpr size_t kMostReady = 6;
constexpr size_t kReadyBytes = size_t{96} << 20;

void addSeconds(std::atomic<double>& total, std::chrono::steady_clock::time_point since) {
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    total.store(total.load() + took);
}

double frameSeconds(const PlayerItem& item) {
    return secondsFromTicks(item.videoComposition->frameDuration);
}
}  // namespace

FramePipeline::FramePipeline(const PlaybackClock& clock, Callbacks callbacks)
    : clock_(clock), callbacks_(std::move(callbacks)) {
    int count = std::clamp(image::ThreadPool::usableCores() / 2, 2, kMostRenderers);
    decodeAhead_ = static_cast<size_t>(count) + 2;
    decoder_ = std::thread([this] { decodeLoop(); });
    for (int i = 0; i < count; ++i) {
        auto renderer = std::make_unique<Renderer>();
        Renderer& made = *renderer;
        renderers_.push_back(std::move(renderer));
        made.thread = std::thread([this, &made] { renderLoop(made); });
    }
    presenter_ = std::thread([this] { presentLoop(); });
}

FramePipeline::~FramePipeline() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    decoder_.join();
    for (auto& renderer : renderers_) {
        renderer->thread.join();
    }
    presenter_.join();
}

uint64_t FramePipeline::showStill(std::shared_ptr<const PlayerItem> item, double time) {
    return begin(Mode::still, std::move(item), time);
}

uint64_t FramePipeline::scrub(std::shared_ptr<const PlayerItem> item, double time) {
    return begin(Mode::scrub, std::move(item), time);
}

uint64_t FramePipeline::play(std::shared_ptr<const PlayerItem> item, double time,
                             std::optional<double> onScreen) {
    return begin(Mode::play, std::move(item), time, onScreen);
}

void FramePipeline::stop() {
    begin(Mode::idle, nullptr, 0);
}

void FramePipeline::setFrameSizeLimit(QSize size) {
    std::lock_guard lock(mutex_);
    frameSizeLimit_ = size;
}

QImage FramePipeline::fitted(const QImage& frame) const {
    QSize limit;
    {
        std::lock_guard lock(mutex_);
        limit = frameSizeLimit_;
    }
    if (limit.isEmpty() || (frame.width() <= limit.width() && frame.height() <= limit.height())) {
        return frame;
    }
    QSize size = frame.size().scaled(limit, Qt::KeepAspectRatio).expandedTo({1, 1});
    QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    image::resampleInto(scaled, QRectF(QPointF(), QSizeF(size)),
                        frame.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                        QRectF(frame.rect()));
    return scaled;
}

FramePipeline::Counts FramePipeline::counts() const {
    return {shown_.load(),        dropped_.load(),  failed_.load(),       decodeTotal_.load(),
            composeTotal_.load(), fitTotal_.load(), decodedCount_.load(), composedCount_.load()};
}

bool FramePipeline::firstFrameReady() const {
    std::lock_guard lock(mutex_);
    // Counted by what was queued, not by what still waits there: the presenting thread takes
    // the first frame at once and holds it for the clock, and its firstReady has been and gone
    // while nothing waited for it, so a clock told to wait for another would wait for good.
    return job_.mode == Mode::play && settledJob_ != job_.id && turn_ > 0;
}

uint64_t FramePipeline::begin(Mode mode, std::shared_ptr<const PlayerItem> item, double time,
                              std::optional<double> onScreen) {
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        // Play from where frames were composed ahead while the clock stood still: they are
        // the frames wanted, so the job goes on.
        if (mode == Mode::play && job_.mode == Mode::play && job_.item == item &&
            job_.time == time && job_.onScreen == onScreen && settledJob_ != job_.id) {
            ++nudges_;
            changed_.notify_all();
            return job_.id;
        }
        id = job_.id + 1;
        job_ = Job{id, mode, std::move(item), time, onScreen};
        queue_.clear();
        ready_.clear();
        readyBytes_ = 0;
        taken_ = 0;
        turn_ = 0;
    }
    changed_.notify_all();
    return id;
}

bool FramePipeline::isCurrent(uint64_t job) const {
    std::lock_guard lock(mutex_);
    return job_.id == job && !quit_;
}

void FramePipeline::decodeLoop() {
    nameCurrentThread("play-decode");
    uint64_t done = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return quit_ || job_.id != done; });
            if (quit_) {
                return;
            }
            job = job_;
            done = job.id;
        }
        if (job.mode != Mode::idle) {
            decodeJob(job);
        }
    }
}

void FramePipeline::decodeJob(const Job& job) {
    const PlayerItem& item = *job.item;
    if (!item.videoComposition) {
        push({job.id, true, job.time, {}, true, {}});
        return;
    }
    if (readersFor_ != job.item) {
        readers_.clear();
        reducedReaders_.clear();
        reducedFailed_ = false;
        readersFor_ = job.item;
    }
    Ticks start = ticksFromSeconds(job.time);
    // At the very end the last frame stays on screen, as it does when playback ends.
    Ticks still = std::min(start, std::max<Ticks>(0, item.composition.duration() - 1));
    // A still gives up its decoding as soon as a newer job comes (a click elsewhere, the
    // next step); what it read so far stays with the decoder.
    auto replaced = [this, id = job.id] { return !isCurrent(id); };
    if (job.mode == Mode::still) {
        push(readFrames(job.id, job.time, item, still, replaced));
        return;
    }
    if (job.mode == Mode::scrub) {
        Decoded quick = readQuickFrames(job.id, job.time, item, still);
        bool exact = quick.exact;
        if (!push(std::move(quick)) || exact) {
            return;
        }
        Decoded frames = readFrames(job.id, job.time, item, still, replaced);
        if (isCurrent(job.id)) {
            push(std::move(frames));
        }
        return;
    }
    Ticks step = item.videoComposition->frameDuration;
    Ticks end = item.composition.duration();
    Ticks first = start / step * step;
    if (job.onScreen && *job.onScreen >= secondsFromTicks(first) && *job.onScreen <= job.time) {
        first += step;
    }
    for (Ticks t = first; t < end && isCurrent(job.id); t += step) {
        double seconds = secondsFromTicks(t);
        if (isLate(seconds - composeSeconds(), item)) {
            ++dropped_;
            continue;
        }
        if (!push(readFrames(job.id, seconds, item, t))) {
            return;
        }
    }
    push({job.id, true, secondsFromTicks(end), {}, true, {}});
}

bool FramePipeline::readsReduced(const PlayerItem& item, int32_t trackID, Ticks t) const {
    const VideoComposition& video = *item.videoComposition;
    if (reducedFailed_ || video.reducedSources.empty() || !video.reducedFits) {
        return false;
    }
    const CompositionTrack* track = item.composition.track(trackID);
    const CompositionSegment* segment = track ? track->segmentAt(t) : nullptr;
    if (!segment || segment->isEmpty() || !video.reducedSources.contains(segment->source->file)) {
        return false;
    }
    return video.reducedFits(secondsFromTicks(t));
}

CompositionVideoReader* FramePipeline::readerFor(const PlayerItem& item, int32_t trackID,
                                                 bool reduced) {
    auto& readers = reduced ? reducedReaders_ : readers_;
    auto reader = readers.find(trackID);
    if (reader == readers.end()) {
        VideoDecoderOptions options;
        options.keepRecentBytes = kKeepRecentBytes;
        auto opened = CompositionVideoReader::open(
            item.composition, trackID, options,
            reduced ? item.videoComposition->reducedSources
                    : std::map<std::filesystem::path, std::filesystem::path>{});
        if (!opened) {
            return nullptr;
        }
        reader = readers.emplace(trackID, std::move(opened.value())).first;
    }
    return &reader->second;
}

void FramePipeline::readTrack(const PlayerItem& item, int32_t trackID, Ticks t, bool quick,
                              const VideoDecoder::Interrupted& interrupted, Decoded& decoded) {
    bool reduced = readsReduced(item, trackID, t);
    for (;;) {
        CompositionVideoReader* reader = readerFor(item, trackID, reduced);
        bool read = reader != nullptr;
        bool exact = true;
        std::optional<VideoFrame> frame;
        if (reader && quick) {
            auto answer = reader->quickFrameAt(t);
            read = answer.ok();
            if (answer) {
                frame = std::move(answer->frame);
                exact = answer->exact;
            }
        } else if (reader) {
            auto answer = reader->frameAt(t, interrupted);
            read = answer.ok();
            if (answer) {
                frame = std::move(answer.value());
            }
        }
        if (!read && reduced) {
            // A damaged or unreadable copy: the originals serve the rest of the item.
            reducedFailed_ = true;
            reduced = false;
            continue;
        }
        if (frame) {
            decoded.exact = decoded.exact && exact;
            decoded.frames.emplace(trackID, std::move(*frame));
            if (reduced) {
                decoded.reduced.insert(trackID);
            }
        }
        return;
    }
}

FramePipeline::Decoded FramePipeline::readFrames(uint64_t job, double time, const PlayerItem& item,
                                                 Ticks t,
                                                 const VideoDecoder::Interrupted& interrupted) {
    auto started = std::chrono::steady_clock::now();
    Decoded decoded{job, false, time, {}, true, {}};
    for (int32_t trackID : item.videoComposition->trackIDs) {
        readTrack(item, trackID, t, false, interrupted, decoded);
    }
    addSeconds(decodeTotal_, started);
    ++decodedCount_;
    return decoded;
}

FramePipeline::Decoded FramePipeline::readQuickFrames(uint64_t job, double time,
                                                      const PlayerItem& item, Ticks t) {
    auto started = std::chrono::steady_clock::now();
    Decoded decoded{job, false, time, {}, true, {}};
    for (int32_t trackID : item.videoComposition->trackIDs) {
        readTrack(item, trackID, t, true, {}, decoded);
    }
    addSeconds(decodeTotal_, started);
    ++decodedCount_;
    return decoded;
}

bool FramePipeline::push(Decoded decoded) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [&] { return quit_ || job_.id != decoded.job || queue_.size() < decodeAhead_; });
    if (quit_ || job_.id != decoded.job) {
        return false;
    }
    queue_.push_back(std::move(decoded));
    changed_.notify_all();
    return true;
}

void FramePipeline::renderLoop(Renderer& renderer) {
    nameCurrentThread("play-render");
    for (;;) {
        Decoded decoded;
        Mode mode;
        uint64_t order;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (quit_) {
                return;
            }
            decoded = std::move(queue_.front());
            queue_.pop_front();
            mode = job_.mode;
            if (decoded.job != job_.id) {
                continue;
            }
            order = taken_++;
        }
        changed_.notify_all();
        Composed composed{decoded.job, mode, decoded.time, decoded.exact, std::nullopt, 0};
        if (!decoded.last) {
            composed.frame = compose(renderer, decoded, mode);
        }
        composed.bytes = composed.frame ? static_cast<size_t>(composed.frame->sizeInBytes()) : 0;
        {
            // Frames composed side by side are queued in the order they were read.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return quit_ || job_.id != decoded.job ||
                       (turn_ == order && hasRoomFor(composed.bytes));
            });
            if (quit_ || job_.id != decoded.job) {
                continue;
            }
            readyBytes_ += composed.bytes;
            ready_.push_back(std::move(composed));
            ++turn_;
        }
        changed_.notify_all();
        if (order == 0 && mode == Mode::play) {
            callbacks_.firstReady(decoded.job);
        }
    }
}

bool FramePipeline::hasRoomFor(size_t bytes) const {
    return ready_.empty() || (ready_.size() < kMostReady && readyBytes_ + bytes <= kReadyBytes);
}

void FramePipeline::presentLoop() {
    nameCurrentThread("play-present");
    for (;;) {
        Composed composed;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return quit_ || !ready_.empty(); });
            if (quit_) {
                return;
            }
            composed = std::move(ready_.front());
            ready_.pop_front();
            readyBytes_ -= composed.bytes;
            if (composed.job != job_.id) {
                continue;
            }
        }
        changed_.notify_all();
        if (composed.frame) {
            handOn(composed);
        }
        bool settles = false;
        {
            std::lock_guard lock(mutex_);
            settles = job_.id == composed.job && settledJob_ != composed.job;
            if (settles) {
                settledJob_ = composed.job;
            }
        }
        if (settles) {
            callbacks_.settled(composed.job);
        }
    }
}

std::optional<QImage> FramePipeline::compose(Renderer& renderer, Decoded& decoded, Mode mode) {
    std::shared_ptr<const PlayerItem> item;
    {
        std::lock_guard lock(mutex_);
        if (job_.id != decoded.job) {
            return std::nullopt;
        }
        item = job_.item;
    }
    // A frame that would be late once composed is dropped before the work is spent on it.
    if (!item || (mode == Mode::play && isLate(decoded.time - composeSeconds(), *item) &&
                  mayDrop(decoded.job))) {
        ++dropped_;
        return std::nullopt;
    }
    const VideoComposition& composition = *item->videoComposition;
    if (renderer.compositorFor != composition.id()) {
        renderer.compositor =
            composition.customCompositor ? composition.customCompositor() : nullptr;
        renderer.context =
            std::make_unique<RenderContext>(composition.renderWidth, composition.renderHeight);
        renderer.compositorFor = composition.id();
        if (renderer.compositor) {
            renderer.compositor->renderContextChanged(*renderer.context);
        }
    }
    if (!renderer.compositor) {
        ++failed_;
        return std::nullopt;
    }
    VideoCompositionRequest request(decoded.time, composition.id(), std::move(decoded.frames),
                                    *renderer.context, std::move(decoded.reduced));
    auto started = std::chrono::steady_clock::now();
    renderer.compositor->startRequest(request);
    auto composed = std::chrono::steady_clock::now();
    addSeconds(composeTotal_, started);
    ++composedCount_;
    if (!request.outcome() || !request.outcome()->ok()) {
        ++failed_;
        return std::nullopt;
    }
    QImage frame = fitted(request.outcome()->value());
    addSeconds(fitTotal_, composed);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    composeTime_.store(composeTime_.load() * 0.8 + took * 0.2);
    return frame;
}

void FramePipeline::handOn(const Composed& composed) {
    if (composed.mode == Mode::play) {
        if (!waitUntilDue(composed.job, composed.time)) {
            return;
        }
        std::shared_ptr<const PlayerItem> item;
        {
            std::lock_guard lock(mutex_);
            item = job_.item;
        }
        if (!item || (isLate(composed.time, *item) && mayDrop(composed.job))) {
            ++dropped_;
            return;
        }
    }
    if (isCurrent(composed.job)) {
        ++shown_;
        lastShownAt_.store(PlaybackClock::hostNow());
        lastShownJob_.store(composed.job);
        callbacks_.present(*composed.frame, composed.time, composed.job, composed.exact);
    }
}

bool FramePipeline::waitUntilDue(uint64_t job, double time) {
    for (;;) {
        // Read before the clock: a clock started after this reading nudges the wait below.
        uint64_t nudges;
        {
            std::lock_guard lock(mutex_);
            nudges = nudges_;
        }
        const bool still = clock_.rate() <= 0;
        double wait = clock_.hostSecondsUntil(time);
        if (wait <= 0) {
            return true;
        }
        std::unique_lock lock(mutex_);
        auto ended = [&] { return quit_ || job_.id != job; };
        if (still) {
            // Frames composed ahead wait without waking until the clock runs or the job ends.
            changed_.wait(lock, [&] { return ended() || nudges_ != nudges; });
            if (ended()) {
                return false;
            }
            continue;
        }
        auto pause = std::chrono::duration<double>(std::min(wait, kLongestWait));
        if (changed_.wait_for(lock, pause, ended)) {
            return false;
        }
    }
}

double FramePipeline::composeSeconds() const {
    return composeTime_.load() * clock_.rate();
}

bool FramePipeline::isLate(double time, const PlayerItem& item) const {
    return clock_.time() - time > frameSeconds(item);
}

bool FramePipeline::mayDrop(uint64_t job) const {
    return lastShownJob_.load() == job &&
           PlaybackClock::hostNow() - lastShownAt_.load() < kLongestFrozen;
}

}  // namespace vm::media
