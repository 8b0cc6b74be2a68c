#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/media/composition.h"
#include "platform/media/composition_video_reader.h"
#include "platform/media/movie_info.h"

namespace vm {

// The screen and webcam pictures of a composition, output frame by output frame, for the
// exporters. Frames are asked for at rising output times; each picture is decoded once and
// converted to a colour image once, however many output frames show it.
//
// Rules: the screen picture for t is the last screen frame at or before t; before the first
// one the first one is shown early; after the screen track's end its last frame stays. The
// webcam picture is the webcam frame at t: none before its first frame and inside the
// camera gaps (the webcam track's empty stretches), the last one after the track's end.
//
// One source belongs to one thread at a time.
class ExportFrameSource {
  public:
    struct Tracks {
        int32_t screen = 0;
        std::optional<int32_t> camera;
    };
    // The screen track is the first video track whose identifier is not `cameraTrackID`
    // (the first video track when every one is); the camera track is the first with that
    // identifier. Nullopt when the composition has no video track.
    static std::optional<Tracks> chooseTracks(const media::Composition& composition,
                                              std::optional<int32_t> cameraTrackID);

    // Opens readers over the tracks; `composition` must outlive the source. `screenTransform`
    // orients the screen pictures (the webcam's never are). `failures` stages decoder deaths for
    // tests (may be null). Fails with the movie layer's error when a track cannot be read.
    static Result<ExportFrameSource> open(
        const media::Composition& composition, Tracks tracks,
        const media::Transform& screenTransform,
        std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures);

    // The screen picture for output time t; with `halfSize`, converted at half the picture's
    // size in each direction (for a frame that draws the screen at half its size or less).
    // A null pointer when the screen track holds no frame at all. Fails with the decoder's
    // error; the source then stays usable after reopen().
    Result<const QImage*> screenAt(double t, bool halfSize = false);
    // The webcam picture for output time t, or a null pointer. Fails as screenAt.
    Result<const QImage*> cameraAt(double t);

    // What an exporter does about a failed read: reopen() and succeed to have it tried
    // again, or fail to end the export with that error.
    using Recovery = std::function<Result<void>(double t, const Error& error)>;

    // screenAt (or cameraAt) that moves past damage. A failure goes to `recover`; when the
    // fresh reader fails at the same place on damaged bytes (what a crash while recording
    // leaves), the last good picture stands in, reading is tried again once per second of
    // output, and one line on standard error names the stretch when it ends (or at
    // endDamage()), so the export finishes.
    // `halfSize` is screenAt's, for the screen picture.
    Result<const QImage*> pictureAt(bool screen, double t, const Recovery& recover,
                                    bool halfSize = false);
    // Whether the screen picture last returned was converted at half size (a picture shown
    // again, past the track's end or over damage, keeps the size it was made at).
    bool screenIsHalfSize() const { return screen_.half; }
    // Ends the damaged stretches still open at `t`, the export's end, naming them.
    void endDamage(double t);

    // Replaces the readers with fresh ones (after a decoder died); the pictures chosen so
    // far stay. Fails with the movie layer's error.
    Result<void> reopen();

  private:
    struct Stream {
        std::optional<media::CompositionVideoReader> reader;
        media::VideoFrame frame;  // the frame behind `image`
        QImage image;
        bool hasImage = false;
        bool half = false;   // `image` was converted at half size
        bool ended = false;  // past the track's end, showing its last frame
    };
    ExportFrameSource(const media::Composition& composition, Tracks tracks,
                      const media::Transform& screenTransform,
                      std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures)
        : composition_(&composition),
          tracks_(tracks),
          transform_(screenTransform),
          failures_(std::move(failures)) {}
    Result<media::CompositionVideoReader> openReader(int32_t trackID) const;
    void show(Stream& stream, const media::VideoFrame& frame, bool orient, bool half = false);
    // Past the track's end: shows the track's very last frame, once.
    Result<void> showLast(Stream& stream, bool orient);
    bool inCameraGap(double t) const;
    void endDamage(bool screen, double t);

    // A stretch of a track that a fresh reader cannot decode either.
    struct Damage {
        std::optional<double> since;  // output time of the first frame it cost
        double retryAt = 0;
    };

    const media::Composition* composition_;
    Tracks tracks_;
    media::Transform transform_;
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures_;
    std::vector<media::TickRange> cameraGaps_;
    Stream screen_;
    Stream camera_;
    Damage damage_[2];  // screen, webcam
};

}  // namespace vm
