#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"

namespace vm::media {

// Interleaved 32-bit float PCM at a rate and channel count of the caller's choice.
struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;  // 1 or 2
    bool operator==(const AudioFormat&) const = default;
};

// Decodes one audio track of a file and converts it (libswresample) to the output format.
// Mono is spread to both channels at full level; stereo is folded to mono as the average.
// One reader belongs to one thread at a time.
class AudioReader {
  public:
    // Fails with FFmpeg's error for a file that cannot be opened, noSuchTrack without a
    // (such) audio track, badArgument for a format other than 1 or 2 channels at a
    // positive rate.
    static Result<AudioReader> open(const std::filesystem::path& path, AudioFormat format,
                                    std::optional<int> trackIndex = std::nullopt);

    AudioReader(AudioReader&&) noexcept;
    AudioReader& operator=(AudioReader&&) noexcept;
    ~AudioReader();

    // Fills out[0 .. frameCount × channels) with the frames [startFrame, startFrame +
    // frameCount) of the track at the output rate; frames where the track holds no sound
    // (before its start, after its end, in gaps) are zeros. Sample positions come from the
    // track's timestamps counted from the movie's start, never from summed durations, so
    // they do not drift. Reads forward from where it is and seeks only for an earlier or
    // far later position; a gap it has decoded through stays known as silence, so reads
    // within it touch the file no more.
    Result<void> read(int64_t startFrame, int64_t frameCount, float* out);

    // The output frame where the track's sound ends, once a read has decoded up to it
    // (absent before). Reads from there on return silence without touching the file.
    std::optional<int64_t> endFrame() const;

    // The first output frame at or after `frame` that may hold sound, as far as the reads so
    // far tell: where a stretch of silence that decoding went through ends (a gap, or the
    // lead-in before the track's first sound) when `frame` lies in one, no frame (the
    // largest value) past the end of the sound, otherwise `frame` itself. A reader of a long
    // silence can move past it at once.
    int64_t soundFrom(int64_t frame) const;

  private:
    struct State;
    explicit AudioReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::media
