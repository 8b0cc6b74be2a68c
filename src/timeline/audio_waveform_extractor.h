#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

#include "timeline/audio_envelope.h"

namespace vm {

// Reads the audio of a movie or audio file and reduces it to an AudioEnvelope of 50 hops
// per second, measured on each track's samples as decoded (no resampled copy is made; the
// channels are averaged), the tracks' levels added hop by hop.
namespace AudioWaveformExtractor {

// The hop rate of every envelope an analysis makes.
inline constexpr int kHopsPerSecond = 50;

struct Outcome {
    enum class Kind {
        envelope,  // the analysis produced `envelope`
        noAudio,   // no audio track, or the file's tracks could not be listed
        failed,    // reading the audio failed, or the analysis was stopped
    };
    Kind kind = Kind::failed;
    std::optional<AudioEnvelope> envelope;  // only with Kind::envelope
};

// Analyses `url` over `duration` seconds (the file's own duration when 0.1 or less; at
// least 0.1 s either way, and never more than a second past the file's real end, nor past
// the end of its sound: there the envelope ends with a second of floor); audio past that
// length is ignored. `progress`
// (optional) gets values in 0…1 on the calling thread, at most once per 256 decoded frames of
// sound, and 1.0 just before an envelope built from samples is returned. `stop` is checked once per
// decoded frame; a stop ends the analysis with Kind::failed. Blocking, never fails otherwise: run
// it on a background thread. Memory grows with the hops decoded, not with samples or with a length
// the file claims.
Outcome analyze(const std::filesystem::path& url, double duration,
                const std::function<void(double)>& progress = {}, std::stop_token stop = {});

}  // namespace AudioWaveformExtractor

}  // namespace vm
