#include "capture/encoding_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/monotonic_clock.h"
#include "base/thread_name.h"

namespace vm {

EncodingPipeline::EncodingPipeline(std::unique_ptr<CaptureMovieWriter> writer)
    : writer_(std::move(writer)), thread_([this] {
          nameCurrentThread("vellomark-enc");
          run();
      }) {}

EncodingPipeline::EncodingPipeline(const WriterOpener& open, std::promise<Result<void>>& opened)
    : thread_([this, &open, &opened] {
          nameCurrentThread("vellomark-enc");
          auto writer = open();
          if (!writer) {
              opened.set_value(writer.error());
              return;
          }
          writer_ = std::move(writer.value());
          opened.set_value({});
          run();
      }) {}

Result<std::unique_ptr<EncodingPipeline>> EncodingPipeline::open(const WriterOpener& open) {
    std::promise<Result<void>> opened;
    auto result = opened.get_future();
    std::unique_ptr<EncodingPipeline> pipeline(new EncodingPipeline(open, opened));
    Result<void> outcome = result.get();
    if (!outcome) {
        // The thread ended without a writer: there is nothing to finish.
        pipeline->thread_.join();
        return outcome.error();
    }
    return pipeline;
}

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
        if (video && pictures_.size() >= frameLimit(item.frame->bgra.size())) {
            ++counters_.framesDropped;
            account(item.pts, false);
            return false;
        }
        if (!video && sounds_.size() >= kMaxQueuedChunks) {
            ++counters_.chunksDropped;
            return false;
        }
        (video ? pictures_ : sounds_).push_back(std::move(item));
    }
    wake_.notify_one();
    return true;
}

void EncodingPipeline::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto woken = [this] { return closing_ || !pictures_.empty() || !sounds_.empty(); };
        std::optional<int64_t> due = repeats() ? std::optional(repeatDueNs()) : std::nullopt;
        if (const auto fill = fillDueNs())
            due = std::min(due.value_or(*fill), *fill);
        if (due) {
            const int64_t wait = *due - monotonicNanoseconds();
            wake_.wait_for(lock, std::chrono::nanoseconds(std::max<int64_t>(wait, 0)), woken);
        } else {
            wake_.wait(lock, woken);
        }
        if (!sounds_.empty()) {
            Item item = std::move(sounds_.front());
            sounds_.pop_front();
            if (!error_)
                write(lock, item);
            continue;
        }
        // Only once the sound that came is written: on a busy machine this thread may spend
        // longer than the wait on one picture while a track's first sound comes in behind it,
        // and silence given first would take that sound's place.
        if (const auto fill = fillDueNs(); fill && monotonicNanoseconds() >= *fill)
            fillSilence(lock);
        if (pictures_.empty() && closing_) {
            holdToEnd(lock);
            return;
        }
        if (pictures_.empty()) {
            if (repeats() && monotonicNanoseconds() >= repeatDueNs())
                repeatStill(lock);
            continue;
        }
        Item item = std::move(pictures_.front());
        pictures_.pop_front();
        if (error_)
            continue;
        // A picture that waited too long is dropped when its turn comes, so the pictures
        // behind it wait no longer either. The last one waiting is written however long it
        // waited: the screen shows it until the next change and a still screen sends no
        // other, so dropping it would keep an older picture in the movie from then on.
        if (!pictures_.empty() &&
            nanosecondsToSeconds(monotonicNanoseconds() - item.queuedAtNs) > kMaxBacklogSeconds) {
            ++counters_.framesDropped;
            account(item.pts, false);
            continue;
        }
        // A picture that comes in after a repeat of the one before it follows the repeat.
        if (still_)
            item.pts = std::max(item.pts, still_->pts + kAfterRepeatSeconds);
        if (write(lock, item)) {
            account(item.pts, false);
            still_ = Still{item.frame, item.pts, item.frame->ptsNs, item.pts};
            if (!firstWrittenNs_)
                firstWrittenNs_ = monotonicNanoseconds();
        }
    }
}

bool EncodingPipeline::repeats() const {
    return still_ && !error_ && !stillEnded_;
}

double EncodingPipeline::repeatPeriod() const {
    return writer_->firstFragmentOpen() ? kFirstRepeatSeconds : kStillRepeatSeconds;
}

int64_t EncodingPipeline::repeatDueNs() const {
    // The next repeat stands a period past the one written last and is written a period
    // later.
    const double written = still_->pts - still_->takenPts;
    return still_->takenNs + secondsToNanoseconds(written + 2 * repeatPeriod());
}

void EncodingPipeline::repeatStill(std::unique_lock<std::mutex>& lock) {
    // After a pause (the machine busy elsewhere) only the latest repeat due is written.
    const double period = repeatPeriod();
    const double since = nanosecondsToSeconds(monotonicNanoseconds() - still_->takenNs);
    const double written = still_->pts - still_->takenPts;
    const double periods = std::max(1.0, std::floor((since - period - written) / period));
    Item item{still_->frame, nullptr, 0, still_->pts + periods * period, 0};
    if (write(lock, item)) {
        account(item.pts, true);
        still_->pts = item.pts;
    }
}

std::optional<int64_t> EncodingPipeline::fillDueNs() const {
    if (silenceFilled_ || !firstWrittenNs_ || error_ || !writer_->firstFragmentOpen())
        return std::nullopt;
    return *firstWrittenNs_ + secondsToNanoseconds(kFirstSoundWaitSeconds);
}

void EncodingPipeline::fillSilence(std::unique_lock<std::mutex>& lock) {
    silenceFilled_ = true;
    counters_.silenceAtStart = true;
    lock.unlock();
    Result<void> filled = writer_->fillSilenceToFirstCut();
    lock.lock();
    if (!filled) {
        error_ = filled.error();
        failed_ = true;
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

void EncodingPipeline::account(double pts, bool repeat) {
    // A still picture is written again every kStillRepeatSeconds; a longer span before a
    // repeat with no picture written or dropped is one the encoder could not keep up with
    // (the repeats due in it were never written), and each picture missing from it counts as
    // dropped. The span before a new picture is not: a change the grabber could not take in
    // it is counted by the grabber.
    if (repeat && accountedPts_ && pts > *accountedPts_) {
        const double spans = std::floor((pts - *accountedPts_) / kStillRepeatSeconds + 1e-6);
        counters_.framesDropped += uint64_t(std::max(spans - 1, 0.0));
    }
    accountedPts_ = std::max(accountedPts_.value_or(pts), pts);
}

void EncodingPipeline::holdToEnd(std::unique_lock<std::mutex>& lock) {
    if (!endPts_ || !still_ || error_)
        return;
    // Written a frame before the stop, the picture's nominal duration ends at the stop.
    const double last = *endPts_ - kFirstRepeatSeconds;
    if (last > still_->pts + kAfterRepeatSeconds &&
        write(lock, Item{still_->frame, nullptr, 0, last, 0}))
        account(last, true);
}

void EncodingPipeline::endStill() {
    {
        std::lock_guard lock(mutex_);
        stillEnded_ = true;
    }
    wake_.notify_one();
}

Result<void> EncodingPipeline::finish(std::optional<double> endPts) {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        endPts_ = endPts;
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
