#include "timeline/audio_waveform_extractor.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "media/audio_sample_reader.h"
#include "media/movie_info.h"

namespace vm::AudioWaveformExtractor {

namespace {

constexpr int kHopsPerSecond = 50;
constexpr int kProgressEvery = 256;  // runs of decoded samples

// One track's levels per hop, straight from its decoded samples at the track's own rate.
// Grows with the sound actually decoded, never with a length a file claims.
struct Hops {
    std::vector<float> peak;
    std::vector<double> sumSquares;
    std::vector<int64_t> frames;

    // Adds `samples` whose first lies at `startFrame` of a track at `rate`; hops at or past
    // `limit` are left out.
    void add(int64_t startFrame, int rate, std::span<const float> samples, size_t limit) {
        size_t i = 0;
        while (i < samples.size()) {
            // Hop of frame j: (j / rate) × 50 truncated, in integers so it never drifts.
            const int64_t frame = startFrame + static_cast<int64_t>(i);
            const int64_t hop = frame >= 0 ? frame * kHopsPerSecond / rate : -1;
            const int64_t hopEnd = ((hop + 1) * rate + kHopsPerSecond - 1) / kHopsPerSecond;
            const size_t count = std::min(
                samples.size() - i, static_cast<size_t>(std::max<int64_t>(1, hopEnd - frame)));
            if (hop >= 0 && static_cast<size_t>(hop) < limit) {
                if (static_cast<size_t>(hop) >= peak.size()) {
                    resize(static_cast<size_t>(hop) + 1);
                }
                float most = peak[hop];
                double squares = 0;
                for (size_t k = i; k < i + count; ++k) {
                    const float v = samples[k];
                    most = std::max(most, std::abs(v));
                    squares += static_cast<double>(v) * v;
                }
                peak[hop] = most;
                sumSquares[hop] += squares;
                frames[hop] += static_cast<int64_t>(count);
            }
            i += count;
        }
    }

    void resize(size_t count) {
        peak.resize(count, 0.0f);
        sumSquares.resize(count, 0.0);
        frames.resize(count, 0);
    }
};

float decibels(double amplitude) {
    if (amplitude <= 0.000001) {
        return static_cast<float>(AudioEnvelope::kFloorDB);
    }
    return static_cast<float>(std::max(AudioEnvelope::kFloorDB, 20 * std::log10(amplitude)));
}

// The tracks' levels together: per hop, the sum of the tracks' peaks and of their RMS
// levels. That is the mix's level where the tracks sound in phase and an upper bound
// otherwise, which is what the silence detection asks: a hop is quiet when every track is.
AudioEnvelope envelopeOf(const std::vector<Hops>& tracks, size_t hopCount, double length) {
    std::vector<float> peakDB(hopCount, static_cast<float>(AudioEnvelope::kFloorDB));
    std::vector<float> rmsDB(hopCount, static_cast<float>(AudioEnvelope::kFloorDB));
    for (size_t i = 0; i < hopCount; ++i) {
        double peak = 0;
        double rms = 0;
        bool heard = false;
        for (const Hops& track : tracks) {
            if (i < track.peak.size() && track.frames[i] > 0) {
                heard = true;
                peak += track.peak[i];
                rms += std::sqrt(track.sumSquares[i] / static_cast<double>(track.frames[i]));
            }
        }
        if (heard) {
            peakDB[i] = decibels(peak);
            rmsDB[i] = decibels(rms);
        }
    }
    return AudioEnvelope(kHopsPerSecond, length, std::move(peakDB), std::move(rmsDB));
}

// A stated length may run past what is really there by this much before it is cut.
constexpr double kClaimSlack = 1.0;

size_t hopCountOf(double length) {
    return static_cast<size_t>(std::max(1.0, std::ceil(length * kHopsPerSecond)));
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
    const size_t limit = hopCountOf(length);

    // Each track is decoded to its end (or to the analysed length) and measured as it
    // comes: no resampled copy of the sound is made, and stretches without packets (a gap,
    // a late start) cost nothing.
    std::vector<Hops> tracks;
    double soundEnd = 0;  // seconds: where the latest sample decoded ends
    bool decodedAny = false;
    bool readFailed = false;
    int64_t runs = 0;
    for (const auto& track : info->tracksOf(media::TrackKind::audio)) {
        auto reader = media::AudioSampleReader::open(url, track.index);
        if (!reader) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        Hops& hops = tracks.emplace_back();
        for (;;) {
            if (stop.stop_requested()) {
                return {Outcome::Kind::failed, std::nullopt};
            }
            auto run = reader->next();
            if (!run) {
                readFailed = true;  // what was read so far counts
                break;
            }
            if (!run.value()) {
                break;
            }
            const media::AudioSampleReader::Run& r = *run.value();
            const double start = static_cast<double>(r.startFrame) / r.sampleRate;
            if (start >= length) {
                break;  // past the analysed length
            }
            hops.add(r.startFrame, r.sampleRate, r.samples, limit);
            decodedAny = true;
            soundEnd = std::max(
                soundEnd,
                static_cast<double>(r.startFrame + static_cast<int64_t>(r.samples.size())) /
                    r.sampleRate);
            if (++runs % kProgressEvery == 0 && progress) {
                const double done =
                    (static_cast<double>(tracks.size() - 1) +
                     std::clamp(start / length, 0.0, 1.0)) /
                    static_cast<double>(info->tracksOf(media::TrackKind::audio).size());
                progress(std::clamp(done, 0.0, 1.0));
            }
        }
    }
    // Past the end of the sound the envelope keeps a second of floor, so it reads as silence
    // there, and never runs on for what a header or a far-off packet of another track claims.
    if (length > soundEnd + kClaimSlack) {
        length = std::max(soundEnd + kClaimSlack, 0.1);
    }
    if (!decodedAny) {
        if (readFailed) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        return {Outcome::Kind::envelope, AudioEnvelope::silent(length, kHopsPerSecond)};
    }
    if (progress) {
        progress(1.0);
    }
    return {Outcome::Kind::envelope, envelopeOf(tracks, hopCountOf(length), length)};
}

}  // namespace vm::AudioWaveformExtractor
