#pragma once

#include <QImage>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "image/image_recycler.h"
#include "image/yuv_convert.h"
#include "media/composition.h"
#include "media/composition_video_reader.h"
#include "media/movie_info.h"

namespace vm {

// One decoded picture of a track, converted to a colour image (and oriented) on first use by
// whichever thread asks first, then kept: the export composes several frames at once, so
// the conversion runs on the thread that draws with it rather than on the reading one.
class SourcePicture {
  public:
    // `turn`: the orientation to apply to the stored pixels, or nothing. `buffers`: where
    // the image's memory comes from. `half`: converted at half the picture's size in each
    // direction (for a frame that draws the screen at half its size or less).
    SourcePicture(media::VideoFrame frame, std::optional<QTransform> turn,
                  image::ImageRecycler buffers, bool half = false)
        : frame_(std::move(frame)),
          turn_(std::move(turn)),
          buffers_(std::move(buffers)),
          half_(half) {}

    const media::VideoFrame& frame() const { return frame_; }
    bool half() const { return half_; }
    // The picture as an opaque colour image. Any thread; converts once.
    const QImage& image() const;
    // The picture's 4:2:0 planes when it is drawn as decoded (4:2:0, not turned, full size),
    // for a drawer that converts only what it shows; else nothing, and image() it is.
    std::optional<image::YuvFrameView> decoded() const;

  private:
    media::VideoFrame frame_;
    std::optional<QTransform> turn_;
    image::ImageRecycler buffers_;
    bool half_;
    mutable std::once_flag converted_;
    mutable QImage image_;
};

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

    using Picture = std::shared_ptr<const SourcePicture>;

    // The screen picture for output time t; with `halfSize`, converted at half size (see
    // SourcePicture). Null when the screen track holds no frame at all. Fails with the
    // decoder's error; the source then stays usable after reopen().
    Result<Picture> screenAt(double t, bool halfSize = false);
    // The webcam picture for output time t, or null. Fails as screenAt.
    Result<Picture> cameraAt(double t);

    // What an exporter does about a failed read: reopen() and succeed to have it tried
    // again, or fail to end the export with that error.
    using Recovery = std::function<Result<void>(double t, const Error& error)>;

    // screenAt (or cameraAt) that moves past damage. A failure goes to `recover`; when the
    // fresh reader fails at the same place on damaged bytes (what a crash while recording
    // leaves), the last good picture stands in, reading is tried again once per second of
    // output, and one line on standard error names the stretch when it ends (or at
    // endDamage()), so the export finishes. `halfSize` is screenAt's, for the screen picture.
    Result<Picture> sharedPictureAt(bool screen, double t, const Recovery& recover,
                                    bool halfSize = false);
    // sharedPictureAt's picture as an image converted on the calling thread, valid until the
    // next call.
    Result<const QImage*> pictureAt(bool screen, double t, const Recovery& recover,
                                    bool halfSize = false);
    // Whether the screen picture last returned was converted at half size (a picture shown
    // again, past the track's end or over damage, keeps the size it was made at).
    bool screenIsHalfSize() const { return screen_.picture && screen_.picture->half(); }
    // Ends the damaged stretches still open at `t`, the export's end, naming them.
    void endDamage(double t);

    // Replaces the readers with fresh ones (after a decoder died); the pictures chosen so
    // far stay. Fails with the movie layer's error.
    Result<void> reopen();

  private:
    struct Stream {
        std::optional<media::CompositionVideoReader> reader;
        Picture picture;     // the picture shown last; null before the first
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
    image::ImageRecycler buffers_{6};  // the pictures' images, reused as pictures go
    std::vector<media::TickRange> cameraGaps_;
    Stream screen_;
    Stream camera_;
    Damage damage_[2];  // screen, webcam
};

}  // namespace vm
