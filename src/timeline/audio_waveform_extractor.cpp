#include "timeline/audio_waveform_extractor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/media/audio_reader.h"
#include "platform/media/movie_info.h"

namespace vm::AudioWaveformExtractor {

namespace {

constexpr int kSampleRate = 22050;
constexpr int kHopsPerSecond = 50;
constexpr int64_t kBlockFrames = 1024;  // one "buffer" of the mixed stream
constexpr int kProgressEvery = 256;

struct Hops {
    std::vector<float> peak;
    std::vector<double> sumSquares;
    std::vector<int64_t> frames;

    explicit Hops(size_t count) : peak(count, 0.0f), sumSquares(count, 0.0), frames(count, 0) {}

    void add(int64_t frameIndex, float sample) {
        // Hop of frame j: (j / rate) × 50 truncated, done in integers so it never drifts.
        int64_t hop = frameIndex * kHopsPerSecond / kSampleRate;
        if (hop < 0 || hop >= static_cast<int64_t>(peak.size())) {
            return;
        }
        peak[hop] = std::max(peak[hop], std::abs(sample));
        sumSquares[hop] += static_cast<double>(sample) * sample;
        frames[hop] += 1;
    }

    static float decibels(double amplitude) {
        if (amplitude <= 0.000001) {
            return static_cast<float>(AudioEnvelope::kFloorDB);
        }
        return static_cast<float>(std::max(AudioEnvelope::kFloorDB, 20 * std::log10(amplitude)));
    }

    AudioEnvelope envelope(double length) const {
        std::vector<float> peakDB(peak.size(), static_cast<float>(AudioEnvelope::kFloorDB));
        std::vector<float> rmsDB(peak.size(), static_cast<float>(AudioEnvelope::kFloorDB));
        for (size_t i = 0; i < peak.size(); ++i) {
            if (frames[i] > 0) {
                peakDB[i] = decibels(peak[i]);
                rmsDB[i] = decibels(std::sqrt(sumSquares[i] / static_cast<double>(frames[i])));
            }
        }
        return AudioEnvelope(kHopsPerSecond, length, std::move(peakDB), std::move(rmsDB));
    }
};

// How far the mixed stream runs: the longest audio track, else the file.
double mixLength(const media::MovieInfo& info) {
    double longest = 0;
    for (const auto& track : info.tracksOf(media::TrackKind::audio)) {
        longest = std::max(longest, track.duration.value_or(info.duration.value_or(0)));
    }
    return longest;
}

}  // namespace

Outcome analyze(const std::filesystem::path& url, double duration,
                const std::function<void(double)>& progress, std::stop_token stop) {
    auto info = media::probeMovie(url);
    if (!info || info->tracksOf(media::TrackKind::audio).empty()) {
        return {Outcome::Kind::noAudio, std::nullopt};
    }
    double assetDuration = info->duration.value_or(0);
    double length = std::max(duration > 0.1 ? duration : assetDuration, 0.1);
    auto hopCount = static_cast<size_t>(std::max(1.0, std::ceil(length * kHopsPerSecond)));

    std::vector<media::AudioReader> readers;
    for (const auto& track : info->tracksOf(media::TrackKind::audio)) {
        auto reader = media::AudioReader::open(url, {kSampleRate, 1}, track.index);
        if (!reader) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        readers.push_back(std::move(reader.value()));
    }

    Hops hops(hopCount);
    auto endFrame =
        static_cast<int64_t>(std::ceil(std::min(length, mixLength(*info)) * kSampleRate));
    std::vector<float> mixed(kBlockFrames);
    std::vector<float> block(kBlockFrames);
    int64_t counted = 0;
    bool readFailed = false;
    for (int64_t start = 0; start < endFrame && !readFailed; start += kBlockFrames) {
        if (stop.stop_requested()) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        std::fill(mixed.begin(), mixed.end(), 0.0f);
        for (auto& reader : readers) {
            if (!reader.read(start, kBlockFrames, block.data())) {
                readFailed = true;
                break;
            }
            for (int64_t j = 0; j < kBlockFrames; ++j) {
                mixed[j] += block[j];
            }
        }
        if (readFailed) {
            break;
        }
        int64_t frames = std::min(kBlockFrames, endFrame - start);
        for (int64_t j = 0; j < frames; ++j) {
            hops.add(start + j, mixed[j]);
        }
        if (++counted % kProgressEvery == 0 && progress) {
            progress(std::clamp(static_cast<double>(start) / kSampleRate / length, 0.0, 1.0));
        }
    }
    if (counted == 0) {
        if (readFailed) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        return {Outcome::Kind::envelope, AudioEnvelope::silent(length, kHopsPerSecond)};
    }
    if (progress) {
        progress(1.0);
    }
    return {Outcome::Kind::envelope, hops.envelope(length)};
}

}  // namespace vm::AudioWaveformExtractor
