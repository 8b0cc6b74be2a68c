#pragma once

#include <QImage>

#include <cstdint>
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

    // The screen picture for output time t. A null pointer when the screen track holds no
    // frame at all. Fails with the decoder's error; the source then stays usable after
    // reopen().
    Result<const QImage*> screenAt(double t);
    // The webcam picture for output time t, or a null pointer. Fails as screenAt.
    Result<const QImage*> cameraAt(double t);

    // Replaces the readers with fresh ones (after a decoder died); the pictures chosen so
    // far stay. Fails with the movie layer's error.
    Result<void> reopen();

  private:
    struct Stream {
        std::optional<media::CompositionVideoReader> reader;
        media::VideoFrame frame;  // the frame behind `image`
        QImage image;
        bool hasImage = false;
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
    void show(Stream& stream, const media::VideoFrame& frame, bool orient);
    // Past the track's end: shows the track's very last frame, once.
    Result<void> showLast(Stream& stream, bool orient);
    bool inCameraGap(double t) const;

    const media::Composition* composition_;
    Tracks tracks_;
    media::Transform transform_;
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures_;
    std::vector<media::TickRange> cameraGaps_;
    Stream screen_;
    Stream camera_;
};

}  // namespace vm
