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
// a seam.
//
// The sum is kept within kLimiterCeiling (−0.5 dBFS) by a limiter that turns the sound
// down around a peak rather than bending the wave, so many loud tracks together never
// clip, in the mix or in the encoded movie, while a mix that stays within the ceiling (a
// single track at its usual level, most mixes of a few) passes untouched, sample for
// sample. Its gain at a sample depends only on the sum within kLimiterReach of it, so the
// preview, asking for the mix in blocks of its own from wherever it seeks to, hears the
// very sound the export writes.
//
// One renderer belongs to one thread at a time. It holds its own copy of the composition
// and the mix, and opens one reader per source track on first use.
class AudioMixRenderer {
  public:
    static constexpr AudioFormat kFormat{48000, 2};
    // The magnitude no output sample exceeds, however loud the sum (−0.5 dBFS): room for an
    // AAC encoder's error on a limited peak, so the exported movie stays within full scale.
    static constexpr float kLimiterCeiling = 0.944f;
    // How far (in frames: 15 ms) the limiter looks before and after each sample: it turns
    // the sound down over the 5 ms before a peak and back up over the 5 ms after the last
    // one, holding its gain for 10 ms on either side, so a tone's gain stays steady from
    // one wave to the next rather than following it.
    static constexpr int64_t kLimiterReach = 720;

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
    Result<void> mixUnlimited(Ticks start, int64_t frames, float* out);
    void limit(const float* mixed, int64_t frames, float* out);
    Result<void> addSegment(const Track& track, const CompositionSegment& segment, Ticks start,
                            int64_t frames, float* out);

    std::vector<Track> tracks_;
    Ticks duration_ = 0;
    std::map<std::pair<std::filesystem::path, int>, AudioReader> readers_;
    std::vector<float> scratch_;
    // The sum, as yet unlimited, of frames [mixedStart_, mixedStart_ + mixed_.size() / 2):
    // the end of the last block rendered, which the limiter reads again for the next one.
    std::vector<float> mixed_;
    Ticks mixedStart_ = 0;
    std::vector<int64_t> need_;  // the limiter's working rows
    std::vector<int64_t> hold_;
    std::vector<int64_t> queue_;
};

}  // namespace vm::media
