#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "base/error.h"

namespace vm::media {

// Decodes one audio track as it is stored, without resampling: each decoded frame handed
// out as mono samples (the average of its channels) at the track's own rate, placed by the
// track's timestamps counted from the movie's start. For measuring levels, which need the
// samples as they are, not sound converted for a device. Damaged packets are dropped (their
// stretch holds no samples). One reader belongs to one thread at a time.
class AudioSampleReader {
  public:
    // One run of samples: `samples` at `sampleRate`, the first at frame `startFrame` of
    // the track's time at that rate. Valid until the next call of next().
    struct Run {
        int64_t startFrame = 0;
        int sampleRate = 0;
        std::span<const float> samples;
    };

    // Fails with FFmpeg's error for a file that cannot be opened, noSuchTrack without a
    // (such) audio track.
    static Result<AudioSampleReader> open(const std::filesystem::path& path,
                                          std::optional<int> trackIndex = std::nullopt);

    AudioSampleReader(AudioSampleReader&&) noexcept;
    AudioSampleReader& operator=(AudioSampleReader&&) noexcept;
    ~AudioSampleReader();

    // The next run in the file's order; none at the end of the track. A frame whose
    // timestamp lies within 10 ms of where the run before ended follows it exactly, so
    // the jitter of a container's clock leaves no gaps or overlaps; a larger jump (a gap in
    // the sound) starts where the timestamp says.
    Result<std::optional<Run>> next();

    // Moves to the packet at or before `seconds` of the movie's time (its start when the
    // demuxer refuses that); the runs after it may begin a little before that time, and the
    // first of them lacks what the codec carries over from the packet before.
    Result<void> seek(double seconds);

  private:
    struct State;
    explicit AudioSampleReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::media
