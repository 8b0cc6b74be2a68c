#include "timeline/audio_waveform_extractor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "media/audio_reader.h"
#include "media/movie_info.h"

namespace vm::AudioWaveformExtractor {

namespace {

constexpr int kSampleRate = 22050;
constexpr int kHopsPerSecond = 50;
constexpr int64_t kBlockFrames = 1024;  // one "buffer" of the mixed stream
constexpr int kProgressEvery = 256;

// Grows with the sound actually decoded, never with a length a file claims.
struct Hops {
    std::vector<float> peak;
    std::vector<double> sumSquares;
    std::vector<int64_t> frames;
    size_t limit = 0;  // hops of the analysed length

    explicit Hops(size_t limit) : limit(limit) {}

    void add(int64_t frameIndex, float sample) {
        // Hop of frame j: (j / rate) × 50 truncated, done in integers so it never drifts.
        int64_t hop = frameIndex * kHopsPerSecond / kSampleRate;
        if (hop < 0 || hop >= static_cast<int64_t>(limit)) {
            return;
        }
        if (static_cast<size_t>(hop) >= peak.size()) {
            resize(static_cast<size_t>(hop) + 1);
        }
        peak[hop] = std::max(peak[hop], std::abs(sample));
        sumSquares[hop] += static_cast<double>(sample) * sample;
        frames[hop] += 1;
    }

    void resize(size_t count) {
        peak.resize(count, 0.0f);
        sumSquares.resize(count, 0.0);
        frames.resize(count, 0);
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

// A stated length may run past what is really there by this much before it is cut.
constexpr double kClaimSlack = 1.0;

size_t hopCountOf(double length) {
    return static_cast<size_t>(std::max(1.0, std::ceil(length * kHopsPerSecond)));
}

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
    // The file's duration is checked against its packets (probeMovie), so neither its header
    // nor a length asked of it makes the analysis run, or allocate, past the file's end.
    double length = duration > 0.1 ? duration : info->duration.value_or(0);
    if (info->duration && length > *info->duration + kClaimSlack) {
        length = *info->duration;
    }
    length = std::max(length, 0.1);

    std::vector<media::AudioReader> readers;
    for (const auto& track : info->tracksOf(media::TrackKind::audio)) {
        auto reader = media::AudioReader::open(url, {kSampleRate, 1}, track.index);
        if (!reader) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        readers.push_back(std::move(reader.value()));
    }

    Hops hops(hopCountOf(length));
    auto endFrame =
        static_cast<int64_t>(std::ceil(std::min(length, mixLength(*info)) * kSampleRate));
    // Where every track's sound has ended (once each reader knows), the rest is silence.
    auto soundEnd = [&]() -> std::optional<int64_t> {
        int64_t last = 0;
        for (const auto& reader : readers) {
            auto end = reader.endFrame();
            if (!end) {
                return std::nullopt;
            }
            last = std::max(last, *end);
        }
        return last;
    };
    std::vector<float> mixed(kBlockFrames);
    std::vector<float> block(kBlockFrames);
    int64_t counted = 0;
    bool readFailed = false;
    int64_t reached = 0;  // the frame up to which the sound has been read
    for (int64_t start = 0; start < endFrame && !readFailed; start += kBlockFrames) {
        if (stop.stop_requested()) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        if (auto end = soundEnd(); end && start >= *end) {
            break;  // every track has ended: the rest is silence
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
        reached = start + frames;
        if (++counted % kProgressEvery == 0 && progress) {
            progress(std::clamp(static_cast<double>(start) / kSampleRate / length, 0.0, 1.0));
        }
        // Where every track is silent for a while (a gap, a late start) the levels stay at
        // the floor: the blocks up to the next sound are passed over, not read.
        int64_t next = endFrame;
        for (const auto& reader : readers) {
            next = std::min(next, reader.soundFrom(start + kBlockFrames));
        }
        start = std::max(start, next / kBlockFrames * kBlockFrames - kBlockFrames);
    }
    // Past the end of the sound the envelope keeps a second of floor, so it reads as silence
    // there, and never runs on for what a header claims. Where the readers never learnt the
    // end (the file breaks off, a track's stated length ends the reading first), the sound
    // ends where the reading did: a length stated by a far-off packet of another track
    // sizes nothing.
    const auto end = soundEnd();
    const double soundLength =
        static_cast<double>(end ? std::min(*end, reached) : reached) / kSampleRate;
    if (length > soundLength + kClaimSlack) {
        length = std::max(soundLength + kClaimSlack, 0.1);
        hops.limit = hopCountOf(length);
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
    hops.resize(hops.limit);
    return {Outcome::Kind::envelope, hops.envelope(length)};
}

}  // namespace vm::AudioWaveformExtractor
