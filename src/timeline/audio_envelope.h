#pragma once

#include <map>
#include <string>
#include <vector>

#include "models/voiceover_segment.h"

#include "base/json_coder.h"

namespace vm {

// The compact level profile of a piece of audio: one peak and one RMS level in dB full
// scale for every hop of 1 / hopsPerSecond seconds. Levels never go below the -100 dB floor,
// which also marks a hop that holds no sample. A plain value: every query is a pure function
// and may run on any thread.
struct AudioEnvelope {
    static constexpr double kFloorDB = -100;

    // Peak and RMS level of a stretch, in dB.
    struct Levels {
        double peak = kFloorDB;
        double rms = kFloorDB;
        bool operator==(const Levels&) const = default;
    };

    double hopsPerSecond = 50;
    double duration = 0;
    std::vector<float> peakDB;
    std::vector<float> rmsDB;

    AudioEnvelope() = default;
    // Keeps hopsPerSecond at least 1 and duration at least 0 (a NaN becomes that bound).
    // The caller gives two level lists of the same length.
    AudioEnvelope(double hopsPerSecond, double duration, std::vector<float> peakDB,
                  std::vector<float> rmsDB);

    // Every hop at the floor: ceil(max(duration, 0.1) * hopsPerSecond) hops, at least one and
    // at most a day's worth at 200 hops a second.
    static AudioEnvelope silent(double duration, double hopsPerSecond);

    // The loudest peak and RMS over the hops that the span touches; the bounds may come in
    // either order. At least one hop is read: a span before the start reads the first hop,
    // one after the end the last. (-100, -100) when there are no hops.
    Levels levels(double from, double to) const;

    // True when there are no hops or the loudest peak is below -70 dB.
    bool isEssentiallySilent() const;

    // A silence threshold from the spread of the RMS levels, always within -60 ... -18 dB;
    // -38 for fewer than 9 hops. Linear in the number of hops.
    double suggestedThresholdDB() const;

    // This envelope with narration put in place, for the silence plan: every segment
    // first lowers the hops it spans by its `originalVolume` (the strongest lowering wins;
    // 0 silences to the floor), then each segment with a file raises them to the narration's
    // own level, read from `takes` (keyed by the segment's `file`) at the matching place in
    // the file and scaled by the segment's `volume`. A file without an envelope counts as
    // 0 dB over its whole span, so the silence plan never cuts narration it has not heard.
    // Unchanged without segments or hops. Linear in hops and segments.
    AudioEnvelope withVoiceovers(const std::vector<VoiceoverSegment>& segments,
                                 const std::map<std::string, AudioEnvelope>& takes) const;

    // The "waveform.json" form: "version" 1, "hopsPerSecond", "duration", and "peak" and
    // "rms" as Base64 of little-endian 32-bit floats. Decoding fails with "Unsupported
    // waveform cache version" for any other version and "Mismatched waveform channels"
    // when the two lists differ in length.
    static AudioEnvelope decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;

    bool operator==(const AudioEnvelope&) const = default;
};

}  // namespace vm
