#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/error.h"
#include "base/json_coder.h"
#include "timeline/audio_envelope.h"

namespace vm {

// The envelope cache that lives beside a recording's movie.
inline constexpr const char* kWaveformCacheFileName = "waveform.json";

// What "waveform.json" holds: the envelope in its own form, and beside it, under
// "sourceDuration", the length of the recording it was analysed for. The envelope's own
// duration cannot tell: it ends a second after the last sound, which may lie well before
// the end of the picture. Caches written before that key was kept lack it.
struct WaveformCache {
    // How far the recording's length may be from the one the cache was made for.
    static constexpr double kDurationSlack = 0.75;

    AudioEnvelope envelope;
    std::optional<double> sourceDuration;

    // Whether the cache stands for a recording of `recordingDuration` seconds: it holds
    // levels and was made for a length within kDurationSlack of it. A cache without
    // "sourceDuration" is judged by the envelope's duration, as it was when written.
    bool fits(double recordingDuration) const;

    // The most bytes a cache made for a recording of `recordingDuration` seconds can take
    // (the analysis's hop rate over the length plus the slack, each hop's two levels as
    // Base64 with every character escaped, half again as margin, and room for the keys).
    static std::uint64_t mostBytes(double recordingDuration);

    static WaveformCache decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const WaveformCache&) const = default;
};

// Reads and decodes "waveform.json" of a recording folder made for a recording of
// `recordingDuration` seconds. A missing, unreadable or damaged file is an error (decoding
// errors carry the texts of AudioEnvelope::decode); so is a file larger than
// WaveformCache::mostBytes allows, refused before it is read, so that a cache that cannot
// fit costs no parsing. The caller then treats the cache as absent. Any thread.
Result<WaveformCache> readWaveformCache(const std::filesystem::path& recordingFolder,
                                        double recordingDuration);

// Encodes the cache and replaces "waveform.json" of a recording folder atomically, so a
// reader never meets a torn cache. Fails, writing nothing, on a non-finite number or a write
// error. Any thread.
Result<void> writeWaveformCache(const std::filesystem::path& recordingFolder,
                                const WaveformCache& cache);

}  // namespace vm
