#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "media/composition.h"
#include "media/composition_video_reader.h"
#include "media/movie_info.h"
#include "media/movie_writer.h"
#include "render/frame_drawer.h"
#include "timeline/clip_map.h"

namespace vm {

// The frame rate and codec choice the editor hands to the MP4 export.
struct ExportOptions {
    int fps = 30;       // requested; the export clamps it to 10 ... 60
    bool hevc = false;  // HEVC was asked for
};

// How an export encodes, fixed from the canvas size and the options.
struct ExportEncoding {
    int width = 0;  // the canvas size, fractions dropped
    int height = 0;
    int fps = 30;  // 10 ... 60
    media::VideoCodec codec = media::VideoCodec::h264;
    int64_t bitRate = 0;  // bits per second, 8,000,000 ... 60,000,000

    // HEVC when asked for or when the canvas is wider than 4096 or taller than 2304 (where
    // H.264's levels end); bit rate W × H × rate × 0.05 (HEVC) or 0.09 (H.264), clamped.
    static ExportEncoding choose(double canvasWidth, double canvasHeight,
                                 const ExportOptions& options);
};

// Writes an edited recording to an MP4 file: every output frame n at n / rate, drawn by
// the frame composer from the composition's screen (and webcam) picture at that time,
// encoded as H.264 or HEVC with a key frame at least every two seconds and no B-frames;
// the composition's mixed audio as AAC 48 kHz stereo at 192 kb/s beside it.
//
// Threads: exportMovie blocks the calling (background) thread, which reads the pictures of
// each output frame in order. Beside it run drawing threads (one, or up to four for a
// concurrent drawer: several frames compose at once; each frame is converted to 4:2:0
// where it was drawn), an encoding thread that hands the drawn frames to the writer in
// order and, when there is audio, the audio pump; all are joined, and the file closed,
// before exportMovie returns, whatever the outcome. cancel() may be called from any thread
// at any time. The progress callback is called on the calling thread.
//
// Errors (domain "Vellomark"): 10 no video track, 14 a reading failure without a
// library error of its own, 15 no video frames, 16 no output frame could be drawn. The
// movie layer's errors pass unchanged, except reading failures of the video after
// recovery gave up, of reopening the video and of the audio: those keep the library's
// domain and code and get " — while " + the stage (+ " near m:ss" for the video) + "."
// appended, the library's error attached. A stopped export ends with cancellationError().
// The movie is written to a temporary file beside `to` (see StagedFile) that replaces `to`
// only once it is complete: after a failure or a cancel an earlier file at `to` is as it
// was, and no temporary file is left.
class ExportRenderer {
  public:
    static constexpr int kNoVideoTrack = 10;
    static constexpr int kUnreadable = 14;
    static constexpr int kNoVideoFrames = 15;
    static constexpr int kNoOutputFrame = 16;

    using Progress = std::function<void(double)>;

    // Exports once (one exporter serves one export). Progress goes from 0 in steps of at
    // least 0.01, stays below 1 during the frames, and a successful export ends with
    // exactly one report of 1.0. A decoder that dies is replaced by a fresh reader (one
    // line on standard error each time); the fifth failure of a run whose failures come
    // within 2 s of each other ends the export. Damaged bytes that the fresh reader fails
    // on too never end it: the last good picture stands in over them (the audio mix plays
    // silence there), and one line on standard error names the stretch.
    Result<void> exportMovie(const media::Composition& composition, const ClipMap& clipMap,
                             const FrameDrawer& composer, const ExportOptions& options,
                             std::optional<int32_t> cameraTrackID,
                             const std::optional<media::AudioMix>& audioMix,
                             const media::Transform& screenTransform,
                             const std::filesystem::path& to, const Progress& progress);

    // Stops the export at its next check point (before every frame, while waiting for the
    // encoder, in the audio pump, before and after finishing). Any thread, any number of times.
    void cancel();
    bool isCancelled() const;

    // Decoder deaths staged for the export's readers and the readers that replace them.
    void setReaderFailurePlan(std::shared_ptr<media::CompositionVideoReader::FailurePlan> plan) {
        failures_ = std::move(plan);
    }

    // Seconds each stage of the last export kept its threads busy, summed over the stage's
    // threads: reading (decoding and choosing the pictures), composing (drawing the frames
    // and converting them for the encoder), encoding (the encoder and the muxer). For
    // measuring where an export's time goes. Any thread, after exportMovie returned.
    struct StageSeconds {
        double reading = 0;
        double composing = 0;
        double encoding = 0;
    };
    StageSeconds stageSeconds() const;

    // An error of the underlying error `e` with the failing stage and, for the video, the
    // output time appended; code 14 with the fallback as its text when there is no `e`.
    static Error annotated(const std::optional<Error>& e, const std::string& stage,
                           std::optional<double> at, const std::string& fallback);

  private:
    friend class ExportRun;

    mutable std::mutex lock_;  // guards cancelled_ and stages_
    bool cancelled_ = false;
    StageSeconds stages_;
    double lastReportedProgress_ = -1;  // the export's thread only
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures_;
};

}  // namespace vm
