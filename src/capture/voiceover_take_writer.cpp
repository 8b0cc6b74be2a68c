#include "capture/voiceover_take_writer.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/thread_name.h"
#include "media/movie_writer.h"

namespace vm {

namespace {

constexpr int64_t kThirdNsPerFrame = 62'500;  // 3 × 10⁹ / 48,000
constexpr int64_t kThirdNsPerSecond = 3'000'000'000;
// Holes up to 5 ms are left alone (the stream's own jitter); holes above 10 s are not
// filled, they would make a large file of nothing.
constexpr int64_t kLargestUnfilledHole = kThirdNsPerSecond / 200;
constexpr int64_t kLongestFilledHole = 10 * kThirdNsPerSecond;
// Silence goes out in pieces of at most half a second, so a long hole is no large block.
constexpr int64_t kSilenceChunkFrames = VoiceoverTakeWriter::kSampleRate / 2;

}  // namespace

Result<std::unique_ptr<VoiceoverTakeWriter>> VoiceoverTakeWriter::create(
    const std::filesystem::path& path, size_t queueCapacity) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    media::MovieWriterSettings settings;
    settings.container = media::Container::m4a;
    settings.audio.push_back({kSampleRate, 1, kBitRate});
    auto movie = media::MovieWriter::create(path, settings);
    if (!movie)
        return movie.error();
    auto owned = std::make_unique<media::MovieWriter>(std::move(movie.value()));
    return std::unique_ptr<VoiceoverTakeWriter>(
        new VoiceoverTakeWriter(path, std::move(owned), std::max<size_t>(queueCapacity, 1)));
}

VoiceoverTakeWriter::VoiceoverTakeWriter(std::filesystem::path path,
                                         std::unique_ptr<media::MovieWriter> movie, size_t capacity)
    : path_(std::move(path)), capacity_(capacity), movie_(std::move(movie)) {
    encoder_ = std::thread([this] {
        nameCurrentThread("voiceover-enc");
        encodeLoop();
    });
}

VoiceoverTakeWriter::~VoiceoverTakeWriter() {
    if (ownStatus_ == Status::writing)
        discard();
    stopEncoding(false);
}

std::optional<Error> VoiceoverTakeWriter::error() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

VoiceoverTakeWriter::Status VoiceoverTakeWriter::status() const {
    if (ownStatus_ != Status::writing)
        return ownStatus_;
    std::lock_guard lock(mutex_);
    return failure_ ? Status::failed : Status::writing;
}

bool VoiceoverTakeWriter::inputReady() const {
    std::lock_guard lock(mutex_);
    return !failure_ && queue_.size() < capacity_;
}

bool VoiceoverTakeWriter::enqueue(std::vector<float> samples) {
    {
        std::lock_guard lock(mutex_);
        if (failure_ || closing_)
            return false;
        queue_.push_back(std::move(samples));
    }
    wake_.notify_one();
    return true;
}

int64_t VoiceoverTakeWriter::lateness(int64_t ptsNs) const {
    return 3 * (ptsNs - *nextAnchorNs_) - nextFrames_ * kThirdNsPerFrame;
}

bool VoiceoverTakeWriter::append(const AudioChunk& chunk) {
    if (status() != Status::writing)
        return false;
    const int64_t t = chunk.ptsNs;
    if (!inputReady()) {
        // Before the first chunk nothing is lost yet: the take simply starts later.
        if (firstPTS_)
            ++droppedBuffers_;
        return true;
    }
    if (!firstPTS_) {
        firstPTS_ = t;
        nextAnchorNs_ = t;
        nextFrames_ = 0;
    } else {
        const int64_t late = lateness(t);
        if (late > kLargestUnfilledHole) {
            switch (fillSilence(t)) {
                case Fill::filled:
                    break;
                case Fill::notReady:
                    ++droppedBuffers_;
                    return true;
                case Fill::failed:
                    return status() != Status::failed;
                case Fill::unfillable:
                    unfilledSeconds_ += double(lateness(t)) / double(kThirdNsPerSecond);
                    filling_ = false;
                    nextAnchorNs_ = t;
                    nextFrames_ = 0;
                    break;
            }
            if (!inputReady()) {
                ++droppedBuffers_;
                return true;
            }
        }
    }
    std::vector<float> samples(chunk.samples.begin(), chunk.samples.end());
    if (chunk.channels == 2) {
        for (size_t i = 0; i < samples.size() / 2; ++i)
            samples[i] = 0.5f * (chunk.samples[2 * i] + chunk.samples[2 * i + 1]);
        samples.resize(samples.size() / 2);
    }
    const auto frames = int64_t(samples.size());
    if (!enqueue(std::move(samples)))
        return status() != Status::failed;
    writtenFrames_ += frames;
    nextFrames_ += frames;
    return true;
}

VoiceoverTakeWriter::Fill VoiceoverTakeWriter::fillSilence(int64_t untilNs) {
    if (!nextAnchorNs_ || lateness(untilNs) > kLongestFilledHole)
        return Fill::unfillable;
    for (;;) {
        const int64_t late = lateness(untilNs);
        // Frames still missing, rounded to the nearest (halves away from zero).
        const int64_t missing = late >= 0 ? (late + kThirdNsPerFrame / 2) / kThirdNsPerFrame
                                          : -((-late + kThirdNsPerFrame / 2) / kThirdNsPerFrame);
        if (missing < 1) {
            if (filling_) {
                ++filledGaps_;
                filling_ = false;
            }
            return Fill::filled;
        }
        if (!inputReady())
            return Fill::notReady;
        const int64_t frames = std::min(kSilenceChunkFrames, missing);
        if (!enqueue(std::vector<float>(size_t(frames), 0.0f)))
            return Fill::failed;
        writtenFrames_ += frames;
        nextFrames_ += frames;
        filledFrames_ += frames;
        filling_ = true;
    }
}

void VoiceoverTakeWriter::encodeLoop() {
    for (;;) {
        std::vector<float> samples;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty())
                break;
            samples = std::move(queue_.front());
            queue_.pop_front();
            if (failure_)
                continue;
        }
        auto written = movie_->writeAudio(0, samples.data(), int64_t(samples.size()));
        if (!written) {
            std::lock_guard lock(mutex_);
            failure_ = written.error();
        }
    }
    std::lock_guard lock(mutex_);
    if (finishFile_ && !failure_) {
        if (auto finished = movie_->finish(); !finished)
            failure_ = finished.error();
    }
}

void VoiceoverTakeWriter::stopEncoding(bool finishFile) {
    if (!encoder_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        finishFile_ = finishFile;
        if (!finishFile)
            queue_.clear();
    }
    wake_.notify_one();
    encoder_.join();
}

bool VoiceoverTakeWriter::finish() {
    Status now = status();
    if (now != Status::writing) {
        stopEncoding(false);
        return now == Status::completed;
    }
    if (firstPTS_ && writtenFrames_ > 0) {
        stopEncoding(true);
        ownStatus_ = error() ? Status::failed : Status::completed;
        movie_.reset();
        return ownStatus_ == Status::completed;
    }
    stopEncoding(false);
    movie_.reset();
    ownStatus_ = Status::cancelled;
    return false;
}

void VoiceoverTakeWriter::discard() {
    stopEncoding(false);
    movie_.reset();
    if (ownStatus_ == Status::writing)
        ownStatus_ = Status::cancelled;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

float VoiceoverTakeWriter::peakLevel(const AudioChunk& chunk) {
    float peak = 0;
    for (float sample : chunk.samples) {
        if (std::isfinite(sample))
            peak = std::max(peak, std::fabs(sample));
    }
    return std::min(peak, 1.0f);
}

}  // namespace vm
