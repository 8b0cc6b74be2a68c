#include "capture/encoding_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/monotonic_clock.h"
#include "base/thread_name.h"

namespace vm {

EncodingPipeline::EncodingPipeline(std::unique_ptr<CaptureMovieWriter> writer)
    : writer_(std::move(writer)), thread_([this] { run(); }) {}

EncodingPipeline::~EncodingPipeline() {
    if (thread_.joinable())
        (void)finish();
}

bool EncodingPipeline::offerVideo(std::shared_ptr<const ScreenFrame> frame, double pts) {
    return offer({std::move(frame), nullptr, 0, pts, monotonicNanoseconds()}, true);
}

bool EncodingPipeline::offerAudio(int track, std::shared_ptr<const AudioChunk> chunk, double pts) {
    return offer({nullptr, std::move(chunk), track, pts, monotonicNanoseconds()}, false);
}

namespace {

size_t frameLimit(size_t frameBytes) {
    size_t fit = frameBytes > 0 ? EncodingPipeline::kQueueBytes / frameBytes
                                : EncodingPipeline::kMaxQueuedFrames;
    return std::clamp(fit, EncodingPipeline::kMinQueuedFrames, EncodingPipeline::kMaxQueuedFrames);
}

}  // namespace

bool EncodingPipeline::offer(Item item, bool video) {
    {
        std::lock_guard lock(mutex_);
        if (closing_ || failed_)
            return false;
        if (video && queuedFrames_ >= frameLimit(item.frame->bgra.size())) {
            ++counters_.framesDropped;
            return false;
        }
        if (!video && queuedChunks_ >= kMaxQueuedChunks) {
            ++counters_.chunksDropped;
            return false;
        }
        ++(video ? queuedFrames_ : queuedChunks_);
        items_.push_back(std::move(item));
    }
    wake_.notify_one();
    return true;
}

void EncodingPipeline::run() {
    nameCurrentThread("vellomark-enc");
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto woken = [this] { return closing_ || !items_.empty(); };
        if (repeats()) {
            const int64_t wait = repeatDueNs() - monotonicNanoseconds();
            wake_.wait_for(lock, std::chrono::nanoseconds(std::max<int64_t>(wait, 0)), woken);
        } else {
            wake_.wait(lock, woken);
        }
        if (items_.empty()) {
            if (closing_)
                return;
            if (repeats() && monotonicNanoseconds() >= repeatDueNs())
                repeatStill(lock);
            continue;
        }
        Item item = std::move(items_.front());
        items_.pop_front();
        --(item.frame ? queuedFrames_ : queuedChunks_);
        if (error_)
            continue;
        // A picture that waited too long is dropped when its turn comes, so the samples
        // behind it wait no longer either. Sound is cheap to encode and a gap in it is
        // heard, so only pictures make way.
        if (item.frame &&
            nanosecondsToSeconds(monotonicNanoseconds() - item.queuedAtNs) > kMaxBacklogSeconds) {
            ++counters_.framesDropped;
            continue;
        }
        // A picture that comes in after a repeat of the one before it follows the repeat.
        if (item.frame && still_)
            item.pts = std::max(item.pts, still_->pts + kAfterRepeatSeconds);
        if (write(lock, item) && item.frame)
            still_ = Still{item.frame, item.pts, item.frame->ptsNs, item.pts, 0};
    }
}

bool EncodingPipeline::repeats() const {
    return still_ && !error_ && !stillEnded_;
}

int64_t EncodingPipeline::repeatDueNs() const {
    // Repeat n stands at n periods past the picture's time and is written a period later.
    return still_->takenNs + secondsToNanoseconds((still_->repeats + 2) * kStillRepeatSeconds);
}

void EncodingPipeline::repeatStill(std::unique_lock<std::mutex>& lock) {
    // After a pause (the machine busy elsewhere) only the latest repeat due is written.
    const double since = nanosecondsToSeconds(monotonicNanoseconds() - still_->takenNs);
    const int repeat =
        std::max(still_->repeats + 1, int(std::floor(since / kStillRepeatSeconds)) - 1);
    Item item{still_->frame, nullptr, 0, still_->takenPts + repeat * kStillRepeatSeconds, 0};
    if (write(lock, item)) {
        still_->pts = item.pts;
        still_->repeats = repeat;
    }
}

bool EncodingPipeline::write(std::unique_lock<std::mutex>& lock, const Item& item) {
    lock.unlock();
    Result<void> written = item.frame ? writer_->writeVideo(*item.frame, item.pts)
                                      : writer_->writeAudio(item.track, *item.chunk, item.pts);
    lock.lock();
    if (!written) {
        error_ = written.error();
        failed_ = true;
        return false;
    }
    if (item.frame)
        ++counters_.framesWritten;
    return true;
}

void EncodingPipeline::endStill() {
    {
        std::lock_guard lock(mutex_);
        stillEnded_ = true;
    }
    wake_.notify_one();
}

Result<void> EncodingPipeline::finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (error_)
        return *error_;
    return writer_->finish();
}

EncodingPipeline::Counters EncodingPipeline::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

}  // namespace vm
