#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/media/video_frame.h"

namespace vm::media {

struct VideoDecoderOptions {
    // Decoding threads (frame and slice threading); 0 lets FFmpeg pick one per core.
    int threads = 0;
    // Which video track: a track index from probeMovie, or the first video track when absent.
    std::optional<int> trackIndex;
};

// Decodes one video track of a movie, one frame at a time, in presentation order.
//
// Frames are handed out as VideoFrame values that share the decoder's buffers (no copy).
// Pictures already in NV12, 4:2:0 or BGRA come out as they are; any other layout (10-bit,
// 4:4:4, ...) is converted to yuv420p. Frame times are the track's presentation times in
// seconds, with the movie's edit list applied by FFmpeg.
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

    // The frame showing at `seconds`: the last one whose time is at or before it. Before
    // the first frame it gives the first frame; after the last, the last. Decodes forward
    // from where it is when it can, and seeks when asked for an earlier time or one far
    // ahead. nullopt only when the track holds no frame at all.
    Result<std::optional<VideoFrame>> frameAt(double seconds);

    // As frameAt(seconds) for the time tick / ticksPerSecond, compared exactly with the
    // frames' own timestamps, so a frame that starts exactly on the tick is the one shown.
    Result<std::optional<VideoFrame>> frameAtTick(int64_t tick, int64_t ticksPerSecond);

  private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::media
