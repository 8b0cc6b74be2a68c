#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "media/track_settings.h"
#include "media/video_frame.h"

namespace vm::media {

// m4a: an MPEG-4 audio file (the M4A brand), for files that hold only AAC sound.
enum class Container { mp4, mov, m4a };
struct MovieWriterSettings {
    Container container = Container::mp4;
    // MOV only: a movie in fragments, readable up to its last complete fragment even when
    // the writer never finishes (the process dies mid-recording).
    bool fragmented = false;
    std::optional<VideoTrackSettings> video;
    std::vector<AudioTrackSettings> audio;  // AAC; tracks follow the video in this order
    // Seconds of media per fragment (when fragmented): what a crash can lose at most. A
    // fragment ends at the first sample of any track that reaches this length, key frame
    // or not. Above zero and at most 30 minutes (1,800 s).
    double fragmentDuration = 5.0;
    // Seconds of media in the first fragment (when fragmented), which carries the movie's
    // header: a short one puts a readable movie on disk soon after the start. It ends once
    // every track has reached this time. 0: as long as the others; else at most
    // fragmentDuration.
    double firstFragmentDuration = 0;
    // Stored as the movie's "comment" tag when not empty.
    std::string comment = {};
};

// A 4:2:0 picture in memory an encoder takes without a copy: a drawer converts a frame into
// its planes, then hands it to MovieWriter::writeVideo. The pixels are reference-counted: an
// encoder that still holds the last ones keeps them, and the next drawing gets fresh memory.
// Move-only; one thread at a time.
class EncoderPicture {
  public:
    // A width × height picture; both must be even. Fails when memory runs out.
    static Result<EncoderPicture> make(int width, int height);

    EncoderPicture(EncoderPicture&&) noexcept;
    EncoderPicture& operator=(EncoderPicture&&) noexcept;
    ~EncoderPicture();

    int width() const;
    int height() const;
    // Makes the planes the picture's own again before it is drawn into: fresh memory while an
    // encoder still holds the pixels drawn last. Fails when memory runs out.
    Result<void> makeWritable();
    // Plane 0 (luma), 1 (Cb) or 2 (Cr), and its stride in bytes.
    uint8_t* plane(int index);
    int stride(int index) const;
    ImageView view() const;

  private:
    friend class MovieWriter;
    struct Frame;
    explicit EncoderPicture(std::unique_ptr<Frame> frame);
    std::unique_ptr<Frame> frame_;
};

// Writes a movie: at most one video track (H.264 through libx264 or HEVC through libx265,
// 8-bit 4:2:0; 4:4:4 when a dimension is odd, since 4:2:0 needs even sizes; or HEVC 4:2:0
// through a VAAPI encoder, the pictures converted to NV12 in software and uploaded) and any
// number of AAC audio tracks.
//
// Threads: not thread-safe. All calls of one writer come from one thread at a time (for
// capture, the encoder queue). Encoding happens inside the write calls on that thread; the
// video encoders run worker threads of their own. An encoded picture reaches the muxer with
// the next one (whose time gives its duration) or with finish().
// Ownership: the writer owns the file while it lives. finish() completes it; destroying a
// writer that was not finished leaves an incomplete file (readable only when fragmented).
// Errors: the first failure is returned and every later call returns the same error.
class MovieWriter {
  public:
    // Creates (or replaces) the file and starts the encoders. Fails with badArgument for a
    // video size below 2×2 or a rate that is not positive, and with FFmpeg's error when the
    // file or an encoder cannot be opened.
    static Result<MovieWriter> create(const std::filesystem::path& path,
                                      const MovieWriterSettings& settings);

    MovieWriter(MovieWriter&&) noexcept;
    MovieWriter& operator=(MovieWriter&&) noexcept;
    ~MovieWriter();

    // Encodes one picture (NV12, 4:2:0 or BGRA, any size) shown from `pts` seconds on.
    // Times are on the movie's own timeline, shared with the audio tracks: a first picture
    // later than 0 starts the video that much later. Times must increase from frame to
    // frame (at a resolution of 1/90,000 s). The view is read during the call only.
    Result<void> writeVideo(const ImageView& image, double pts);
    // The same for a picture drawn for the encoder: one of the encoder's size and layout
    // reaches it without a copy (any other is converted as a view is).
    Result<void> writeVideo(const EncoderPicture& picture, double pts);

    // Appends interleaved float samples to audio track `track` (an index into
    // settings.audio). Samples are placed back to back from time zero; when `pts` is given
    // and the samples would land more than 1 ms away from it, silence is inserted (late
    // samples) or the overlapping start is dropped (early samples) so the track keeps to
    // the caller's clock without drifting.
    Result<void> writeAudio(int track, const float* samples, int64_t frames,
                            std::optional<double> pts = std::nullopt);

    // Whether a first fragment of firstFragmentDuration is still open: until it closes,
    // nothing of the movie is on disk.
    bool firstFragmentOpen() const;
    // While the first fragment is open: every audio track that has been given no sound yet
    // is given silence up to the fragment's end, so the fragment closes once the picture
    // reaches it instead of waiting for sound that comes late. The sound's start is encoded
    // as it would be had its first samples come then: sound that comes later for times past
    // the silence is written exactly as without it; sound for earlier times loses its start,
    // as early sound does. Nothing to do otherwise.
    Result<void> fillSilenceToFirstCut();

    // Flushes the encoders and completes the file. Called once; later writes fail.
    Result<void> finish();

  private:
    struct State;
    explicit MovieWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::media
