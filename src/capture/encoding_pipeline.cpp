#include "capture/encoding_pipeline.h"

#include <algorithm>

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
        wake_.wait(lock, [this] { return closing_ || !items_.empty(); });
        if (items_.empty())
            return;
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
        lock.unlock();
        Result<void> written = item.frame ? writer_->writeVideo(*item.frame, item.pts)
                                          : writer_->writeAudio(item.track, *item.chunk, item.pts);
        lock.lock();
        if (!written) {
            error_ = written.error();
            failed_ = true;
        } else if (item.frame) {
            ++counters_.framesWritten;
        }
    }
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
