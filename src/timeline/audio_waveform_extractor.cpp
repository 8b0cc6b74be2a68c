#include "timeline/audio_waveform_extractor.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <span>
#include <vector>

#include "media/audio_sample_reader.h"
#include "media/movie_info.h"

namespace vm::AudioWaveformExtractor {

namespace {

constexpr int kProgressEvery = 256;  // runs of decoded samples

// One track's levels per hop, straight from its decoded samples at the track's own rate.
// Grows with the sound actually decoded, never with a length a file claims.
struct Hops {
    std::vector<float> peak;
    std::vector<double> sumSquares;
    std::vector<int64_t> frames;

    // Adds `samples` whose first lies at `startFrame` of a track at `rate`, those from
    // `from` to `to` seconds alone; hops at or past `limit` are left out.
    void add(int64_t startFrame, int rate, std::span<const float> samples, double from, double to,
             size_t limit) {
        const auto first = static_cast<int64_t>(std::ceil(from * rate)) - startFrame;
        const auto last = static_cast<int64_t>(std::ceil(to * rate)) - startFrame;
        size_t i = static_cast<size_t>(std::clamp<int64_t>(first, 0, std::ssize(samples)));
        const size_t end = static_cast<size_t>(std::clamp<int64_t>(last, 0, std::ssize(samples)));
        samples = samples.first(end);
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

    // Takes in the levels of another stretch of the same track.
    void merge(const Hops& other) {
        if (other.peak.size() > peak.size()) {
            resize(other.peak.size());
        }
        for (size_t i = 0; i < other.peak.size(); ++i) {
            peak[i] = std::max(peak[i], other.peak[i]);
            sumSquares[i] += other.sumSquares[i];
            frames[i] += other.frames[i];
        }
    }
};

// A track this long or longer is decoded in two halves side by side: nearly all of the
// analysis's time is the decoder's, which keeps to one core.
constexpr double kSplitSeconds = 20;
// The second half starts decoding this far before its stretch, so that the codec has what
// it carries over from packet to packet by the time the stretch begins.
constexpr double kPrerollSeconds = 0.2;

// One stretch of a track, from `from` to `to` seconds, decoded by its own reader.
struct Stretch {
    Hops hops;
    double soundEnd = 0;  // seconds: where the latest sample decoded ends
    bool decodedAny = false;
    bool readFailed = false;
    bool stopped = false;
};

// Decodes with `reader` and measures the samples from `from` to `to` seconds. `progress`,
// if any, hears the fraction of the stretch done now and then.
Stretch measure(media::AudioSampleReader& reader, double from, double to, size_t limit,
                const std::stop_token& stop, const std::function<void(double)>& progress) {
    Stretch stretch;
    int64_t runs = 0;
    for (;;) {
        if (stop.stop_requested()) {
            stretch.stopped = true;
            return stretch;
        }
        auto run = reader.next();
        if (!run) {
            stretch.readFailed = true;  // what was read so far counts
            return stretch;
        }
        if (!run.value()) {
            return stretch;
        }
        const media::AudioSampleReader::Run& r = *run.value();
        const double start = static_cast<double>(r.startFrame) / r.sampleRate;
        if (start >= to) {
            return stretch;
        }
        const double end = static_cast<double>(r.startFrame + std::ssize(r.samples)) / r.sampleRate;
        if (end > from) {
            stretch.hops.add(r.startFrame, r.sampleRate, r.samples, from, to, limit);
            stretch.decodedAny = true;
            stretch.soundEnd = std::max(stretch.soundEnd, std::min(end, to));
        }
        if (++runs % kProgressEvery == 0 && progress) {
            progress(std::clamp((start - from) / (to - from), 0.0, 1.0));
        }
    }
}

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
    // a late start) cost nothing. A long track is decoded in two halves at once.
    const auto audioTracks = info->tracksOf(media::TrackKind::audio);
    std::vector<Hops> tracks;
    double soundEnd = 0;  // seconds: where the latest sample decoded ends
    bool decodedAny = false;
    bool readFailed = false;
    for (size_t n = 0; n < audioTracks.size(); ++n) {
        const auto& track = audioTracks[n];
        auto reader = media::AudioSampleReader::open(url, track.index);
        if (!reader) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        const double trackLength = std::min(length, track.duration.value_or(0));
        double middle = length;
        std::optional<media::AudioSampleReader> second;
        if (trackLength >= kSplitSeconds) {
            if (auto opened = media::AudioSampleReader::open(url, track.index);
                opened && opened->seek(trackLength / 2 - kPrerollSeconds)) {
                second = std::move(opened.value());
                middle = trackLength / 2;
            }
        }
        const auto share = static_cast<double>(audioTracks.size());
        std::future<Stretch> later;
        if (second) {
            later = std::async(std::launch::async,
                               [&] { return measure(*second, middle, length, limit, stop, {}); });
        }
        Stretch whole = measure(*reader, 0, middle, limit, stop, [&](double done) {
            if (progress) {
                progress(std::clamp((static_cast<double>(n) + done) / share, 0.0, 1.0));
            }
        });
        if (later.valid()) {
            const Stretch rest = later.get();
            whole.hops.merge(rest.hops);
            whole.soundEnd = std::max(whole.soundEnd, rest.soundEnd);
            whole.decodedAny = whole.decodedAny || rest.decodedAny;
            whole.readFailed = whole.readFailed || rest.readFailed;
            whole.stopped = whole.stopped || rest.stopped;
        }
        if (whole.stopped) {
            return {Outcome::Kind::failed, std::nullopt};
        }
        tracks.push_back(std::move(whole.hops));
        soundEnd = std::max(soundEnd, whole.soundEnd);
        decodedAny = decodedAny || whole.decodedAny;
        readFailed = readFailed || whole.readFailed;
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
