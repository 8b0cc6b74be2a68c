#pragma once

#include <string>
#include <vector>

#include "models/kept_range.h"
#include "timeline/audio_envelope.h"

namespace vm {

// What the user asks of the silence cut; the defaults are the editor's starting values.
struct SilenceOptions {
    double thresholdDB = -38;  // RMS level at or below which a hop counts as silent
    double minSilence = 0.7;   // seconds; quieter gaps shorter than this are not cut
    double padding = 0.12;     // seconds kept before and after every voiced stretch
    bool operator==(const SilenceOptions&) const = default;
};

// One stretch of source seconds: a voiced stretch, or a stretch that a plan cuts.
struct SilenceSpan {
    double start = 0;
    double end = 0;

    // Identity for lists: start and end in their shortest decimal form joined by "-".
    std::string id() const;
    bool operator==(const SilenceSpan&) const = default;
};

// The outcome of a silence cut over an edit's clips.
struct SilencePlan {
    std::vector<KeptRange> keep;    // the clips after the cuts, in time order, fresh identities
    std::vector<SilenceSpan> cuts;  // source stretches removed, in the order found
    double currentDuration = 0;     // output seconds of the clips before the cuts
    double resultDuration = 0;      // output seconds of `keep`
    bool operator==(const SilencePlan&) const = default;
};

// Proposes cuts that remove the silent stretches of a recording. Static pure functions over
// values: they never fail and may run on any thread (the editor calls them on the main
// thread, so every step is linear in hops, spans and clips, apart from sorting the clips).
namespace SilenceDetector {

// The clips that remain when the stretches between the envelope's voiced spans are cut.
// Clips count by the clip map's rule (longer than 1 ms); each kept range takes the speed
// of the clip it lies in. Durations are output seconds of clip maps over the source
// duration, so clip speeds count.
SilencePlan plan(const std::vector<KeptRange>& clips, double sourceDuration,
                 const AudioEnvelope& envelope, const SilenceOptions& options);

// The voiced stretches of the envelope in source seconds, sorted and separated.
std::vector<SilenceSpan> voicedSpans(const AudioEnvelope& envelope, const SilenceOptions& options);

// Element i is the largest value among indices i - radius ... i + radius (clamped to the
// array). Returned unchanged for a radius of 0 or less or fewer than 2 values. Linear in the
// length whatever the radius.
std::vector<float> maxFiltered(const std::vector<float>& values, long radius);

}  // namespace SilenceDetector

}  // namespace vm
