#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "media/video_frame.h"

namespace vm::media {

struct VideoDecoderOptions {
    // Decoding threads (frame and slice threading); 0 lets FFmpeg pick one per core.
    int threads = 0;
    // Which video track: a track index from probeMovie, or the first video track when absent.
    std::optional<int> trackIndex;
    // Bytes of pixels to keep of the frames last decoded in a row, so that a step or a scrub
    // back among them needs no seek and no decoding (a player's cache around the playhead).
    // 0 keeps none: a reader that only goes forward gains nothing from it.
    size_t keepRecentBytes = 0;
};

// Decodes one video track of a movie, one frame at a time, in presentation order.
//
// Frames are handed out as VideoFrame values that share the decoder's buffers (no copy).
// Pictures already in NV12, 4:2:0 or BGRA come out as they are; any other layout (10-bit,
// 4:4:4, ...) is converted to yuv420p. Every picture comes out at the track's shown size
// (its stored size with the pixels' aspect applied, the size a movie is measured at): one
// stored with non-square pixels, or of another size than the track's first, is scaled to
// it. Frame times are the track's presentation times in seconds from the movie's start (a
// transport stream's clock reading when it began is taken off), with the movie's edit list
// applied by FFmpeg; where the file keeps no presentation times (AVI with B-frames), the
// decoding time less the codec's reordering delay.
//
// One decoder belongs to one thread at a time; it may be moved between threads. The
// frames it hands out may be used on any thread and outlive the decoder.
class VideoDecoder {
  public:
    // Fails with FFmpeg's error for a file that cannot be opened, or noSuchTrack when the
    // movie has no (such) video track.
    static Result<VideoDecoder> open(const std::filesystem::path& path,
                                     const VideoDecoderOptions& options = {});

    VideoDecoder(VideoDecoder&&) noexcept;
    VideoDecoder& operator=(VideoDecoder&&) noexcept;
    ~VideoDecoder();

    // The next frame in presentation order; nullopt at the end of the track. A damaged
    // packet the decoder cannot get over is an error.
    Result<std::optional<VideoFrame>> next();

    // Answers true when a forward decode should give up (a newer request has come).
    using Interrupted = std::function<bool()>;

    // The frame showing at `seconds`: the last one whose time is at or before it, where a
    // frame up to half a step of the time base later (and at most half a millisecond) counts
    // as on time, as a millisecond clock rounds a frame's time up by that much. Before
    // the first frame it gives the first frame; after the last, the last. Decodes forward
    // from where it is unless a key frame lies between there and the target (or the
    // target is earlier): then it seeks, so no frame is decoded twice and none before the
    // key frame at or before the target. nullopt only when the track holds no frame at
    // all. When `interrupted` answers true between two frames, the decoder stops and
    // hands out the frame it has reached (at or before the target); a later call goes on
    // from there.
    Result<std::optional<VideoFrame>> frameAt(double seconds, const Interrupted& interrupted = {});

    // As frameAt(seconds) for the time tick / ticksPerSecond, compared exactly with the
    // frames' own timestamps (with the same allowance for rounding), so a frame that starts
    // exactly on the tick is the one shown.
    Result<std::optional<VideoFrame>> frameAtTick(int64_t tick, int64_t ticksPerSecond,
                                                  const Interrupted& interrupted = {});

    // A picture for the tick at once, for scrubbing: the exact frame when it is at hand
    // (decoded already, or a few frames ahead with no key frame between), otherwise the key
    // frame nearest to the tick among those from `low` to `high` (same units; the first
    // such key frame when none is nearer), decoded alone. `exact` tells which it is. After
    // a key frame, frameAtTick for the same tick goes on decoding from it when it lies
    // before the tick.
    struct Quick {
        std::optional<VideoFrame> frame;
        bool exact = true;
    };
    Result<Quick> quickFrameAtTick(int64_t tick, int64_t low, int64_t high, int64_t ticksPerSecond);

  private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::media
