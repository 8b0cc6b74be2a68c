#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "media/composition.h"
#include "media/video_decoder.h"
#include "media/video_frame.h"

namespace vm::media {

// Reads one video track of a composition as pictures in output time. For an output tick
// it finds the segment playing there, maps the tick to the segment's source time exactly
// (scaled segments included) and hands out the source frame showing at that time, as the
// decoder decoded it (no copy). One decoder per source file is kept open and read forward,
// so asking for rising times, as a player or an exporter does, decodes each frame once.
//
// One reader belongs to one thread at a time. It holds its own copy of the composition.
class CompositionVideoReader {
  public:
    // Decoder deaths staged at output ticks, so that callers' recovery can be exercised on
    // real files: the first frameAt at or after each tick fails once with `error`. One
    // plan may be shared by a reader and the readers that replace it; any thread.
    class FailurePlan {
      public:
        FailurePlan(std::vector<Ticks> ticks, Error error);
        // The error to fail with when a staged failure lies at or before `t` (and uses it up).
        std::optional<Error> take(Ticks t);

      private:
        std::mutex mutex_;
        std::vector<Ticks> ticks_;  // ascending
        Error error_;
    };

    // Fails with badArgument when the composition has no such video track. Files are
    // opened on first use, so a missing file shows in frameAt.
    // `substitutes` names files to read in place of a segment's source (the first video
    // track of each).
    static Result<CompositionVideoReader> open(
        const Composition& composition, int32_t trackID, const VideoDecoderOptions& options = {},
        std::map<std::filesystem::path, std::filesystem::path> substitutes = {});

    // The picture at output tick t: nullopt inside an empty segment and past the track's
    // end. Fails with the decoder's error when a source cannot be opened or decoded. When
    // `interrupted` answers true, decoding stops early with the frame reached so far
    // (VideoDecoder::frameAt).
    Result<std::optional<VideoFrame>> frameAt(Ticks t,
                                              const VideoDecoder::Interrupted& interrupted = {});
    // A picture for output tick t at once, for scrubbing: the exact frame when it is at
    // hand, otherwise the source's key frame nearest to it within the segment playing at t
    // (VideoDecoder::quickFrameAtTick).
    Result<VideoDecoder::Quick> quickFrameAt(Ticks t);
    // As frameAt(Ticks) for a time in seconds, taken at the tick it falls in (the frame of
    // frame n at n / rate is found whenever the rate divides 48,000).
    Result<std::optional<VideoFrame>> frameAt(double seconds);

    // Makes later frameAt calls fail as the plan says.
    void setFailurePlan(std::shared_ptr<FailurePlan> plan) { failures_ = std::move(plan); }

    Ticks duration() const { return track_.end(); }
    const CompositionTrack& track() const { return track_; }

  private:
    CompositionVideoReader(CompositionTrack track, VideoDecoderOptions options,
                           std::map<std::filesystem::path, std::filesystem::path> substitutes)
        : track_(std::move(track)), options_(options), substitutes_(std::move(substitutes)) {}
    // The decoder of the segment's source, opened on first use.
    Result<VideoDecoder*> decoderFor(const CompositionSegment& segment);

    CompositionTrack track_;
    VideoDecoderOptions options_;
    std::map<std::filesystem::path, std::filesystem::path> substitutes_;
    std::map<std::pair<std::filesystem::path, int>, VideoDecoder> decoders_;
    std::shared_ptr<FailurePlan> failures_;
};

}  // namespace vm::media
