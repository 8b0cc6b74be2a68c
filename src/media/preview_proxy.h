#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "base/error.h"

namespace vm::media {

// A preview proxy: a half-size copy of a screen movie, kept beside it, that the preview
// decodes instead of the original wherever the screen is drawn at half its size or less.
// It is H.264 without B-frames, tuned for fast decoding, with a key frame every half
// second, so playing, stepping and seeking cost a fraction of the original's decoding.
// Every frame keeps the original's time stamp exactly.
//
// The proxy names its source (size, modification time, picture size) in the movie's
// comment, so a proxy of an older or another movie is never taken for this one's. It is
// written under a temporary name and renamed only when complete; an MP4 keeps its index
// at its end, so a cut-short copy does not even open.
struct PreviewProxy {
    static constexpr const char* kSuffix = ".preview.mp4";  // "capture.mov" → "capture.preview.mp4"
    static constexpr const char* kPartialSuffix = ".partial";  // while it is being written
    static constexpr double kKeyFrameInterval = 0.5;           // seconds
    // Movies of more pixels than this get a proxy; smaller ones decode fast enough as they are.
    static constexpr int64_t kWorthwhilePixels = int64_t{1920} * 1200;

    // Where the proxy of `movie` lives: beside it, in the same folder.
    static std::filesystem::path pathFor(const std::filesystem::path& movie);
    // The proxy's picture size for a movie of width × height: half of each, rounded down,
    // exactly the size the preview converts the original to when it is drawn at half size.
    static std::pair<int, int> sizeFor(int width, int height);

    // The proxy of `movie` when it exists, is complete and was made from the movie as it is
    // now; nullopt otherwise (missing, half written, damaged, stale). Cheap: reads only
    // the proxy's header and the movie's file status.
    static std::optional<std::filesystem::path> usable(const std::filesystem::path& movie);

    struct Options {
        int threads = 2;  // the decoder's and the encoder's threads each
        // Answers true when the work should stop; checked between frames.
        std::function<bool()> cancelled = {};
    };
    // Writes the proxy of `movie` (replacing any) and returns its path. Fails with the
    // movie layer's error, or badState when cancelled or when the movie changed meanwhile;
    // then no proxy and no temporary file is left. Blocking.
    static Result<std::filesystem::path> make(const std::filesystem::path& movie,
                                              const Options& options);
};

// Writes a movie's preview proxy, unless it has a usable one or is no larger than
// `minimumPixels`, on a thread of its own at the lowest scheduling priority (FFmpeg's
// helper threads inherit it), so that it never competes with recording, export or the
// preview for the cores. Destroying the job cancels the work and waits for it; a cancelled
// job leaves no file behind.
class PreviewProxyJob {
  public:
    // `done` runs on the job's thread with the outcome once a proxy was written or failed;
    // not when there was nothing to do or the job was cancelled.
    PreviewProxyJob(std::filesystem::path movie,
                    std::function<void(Result<std::filesystem::path>)> done,
                    int64_t minimumPixels = PreviewProxy::kWorthwhilePixels);
    ~PreviewProxyJob();
    PreviewProxyJob(const PreviewProxyJob&) = delete;
    PreviewProxyJob& operator=(const PreviewProxyJob&) = delete;

  private:
    std::filesystem::path movie_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace vm::media
