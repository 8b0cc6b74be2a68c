#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/geometry.h"

namespace vm {

struct ScreenFrame;
struct AudioChunk;

// A crash loses what the encoder has not written yet (EncodingPipeline keeps that under
// kMaxBacklogSeconds) and the fragment still open: the file is written in fragments of this
// many seconds, the first (which carries the header) shorter, so even a crash in the first
// second leaves a readable movie. The first ends with the second picture: each picture it
// waits for costs the time the encoder takes for it, several times over on a busy machine.
// A fragment need not start on a key frame.
inline constexpr double kCaptureFragmentSeconds = 1.5;
inline constexpr double kCaptureFirstFragmentSeconds = 0.01;

// What the capture side asks of a movie file: a fragmented QuickTime movie with one video
// track and, after it, the AAC audio tracks in the order given.
struct CaptureMovieSettings {
    std::filesystem::path path;
    PixelSize size;
    double frameRate = 60;
    int64_t bitRate = 0;            // bits per second; 0 encodes by constant quality
    double keyFrameInterval = 2.0;  // seconds
    int audioTracks = 0;            // 48 kHz stereo each
};

// Writes one capture movie. One thread at a time (the encoder's). Times are seconds from
// the movie's start and increase.
class CaptureMovieWriter {
  public:
    virtual ~CaptureMovieWriter() = default;
    virtual Result<void> writeVideo(const ScreenFrame& frame, double pts) = 0;
    virtual Result<void> writeAudio(int track, const AudioChunk& chunk, double pts) = 0;
    // True while the movie's first fragment is still open: a crash now loses all of it.
    virtual bool firstFragmentOpen() const = 0;
    // The sound tracks that have had no sound yet are silent up to the first fragment's
    // end, so that it closes on the picture alone (media::MovieWriter::fillSilenceToFirstCut).
    virtual Result<void> fillSilenceToFirstCut() = 0;
    // Completes the file. Called once.
    virtual Result<void> finish() = 0;
};

using CaptureWriterFactory =
    std::function<Result<std::unique_ptr<CaptureMovieWriter>>(const CaptureMovieSettings&)>;

// The writer over the media layer, AAC audio in every case. Screen movies (a bit rate
// given) are HEVC through the GPU's VAAPI encoder when media::hardwareHevcEncoder finds one
// that works at the size (even sizes only), else H.264 through libx264 at a preset that keeps
// up with 60 frames a second on two cores; a hardware writer that fails to start falls back
// to libx264 rather than failing. Webcam movies (bit rate 0) are H.264 at constant quality.
// The first call for a screen size runs the hardware check (tens of milliseconds, once per
// process and size): call it off the UI thread. Key frames come every keyFrameInterval
// whatever the encoder.
Result<std::unique_ptr<CaptureMovieWriter>> makeMovieFileWriter(
    const CaptureMovieSettings& settings);

}  // namespace vm
