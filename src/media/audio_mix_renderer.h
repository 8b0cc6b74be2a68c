#pragma once

#include <map>
#include <memory>

#include "base/error.h"
#include "media/audio_reader.h"
#include "media/composition.h"

namespace vm::media {

// Renders the audio of a composition: every audio track, each at the volume its mix input
// gives for every sample, summed into 48 kHz stereo float. Where no track plays, the
// output is silence. Sample n of the output is composition tick n, and every source sample
// position is computed from the segments' integer ticks, so a render of an hour is as
// exact at its end as at its start, and segments that continue a source play on without
// a seam. The sum is kept below full scale by a soft limiter (limitToFullScale), so many
// loud tracks together never clip, while a mix that stays at or below kLimiterKnee, a single
// track at its usual level included, passes untouched.
//
// One renderer belongs to one thread at a time. It holds its own copy of the composition
// and the mix, and opens one reader per source track on first use.
class AudioMixRenderer {
  public:
    static constexpr AudioFormat kFormat{48000, 2};
    // The magnitude (−1 dBFS) up to which the mix is left exactly as summed.
    static constexpr float kLimiterKnee = 0.891f;
    // The magnitude no output sample exceeds, however loud the sum (−0.5 dBFS): enough
    // headroom that a lossy encoder's ringing around a limited peak stays below full scale.
    static constexpr float kLimiterCeiling = 0.944f;

    // Fails with unsupported when an audio segment is scaled (audio is never re-timed).
    static Result<AudioMixRenderer> open(const Composition& composition, const AudioMix& mix = {});

    // Fills out[0 .. frames × 2) with output frames [start, start + frames).
    // Fails with the reader's error when a source cannot be opened or decoded.
    Result<void> render(Ticks start, int64_t frames, float* out);

    // The end of the longest audio track, in ticks (= frames).
    Ticks duration() const { return duration_; }

  private:
    struct Track {
        CompositionTrack track;
        std::optional<AudioMixInput> volume;
    };
    AudioMixRenderer(std::vector<Track> tracks, Ticks duration)
        : tracks_(std::move(tracks)), duration_(duration) {}
    static void limitToFullScale(float* samples, int64_t count);
    Result<void> addSegment(const Track& track, const CompositionSegment& segment, Ticks start,
                            int64_t frames, float* out);

    std::vector<Track> tracks_;
    Ticks duration_ = 0;
    std::map<std::pair<std::filesystem::path, int>, AudioReader> readers_;
    std::vector<float> scratch_;
};

}  // namespace vm::media
