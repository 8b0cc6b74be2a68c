#include "render/export_frame_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "media/media_error.h"
#include "render/frame_image.h"

namespace vm {

namespace {

// Inside a stretch that cannot be decoded, reading is tried again this often (output
// seconds); the frames between show the last good picture.
constexpr double kDamageRetry = 1.0;

// The output tick that t seconds fall in, with the same slack as the reader's.
media::Ticks tickOf(double t) {
    return static_cast<media::Ticks>(std::floor(t * media::kTicksPerSecond + 1e-6));
}

}  // namespace

const QImage& SourcePicture::image() const {
    std::call_once(converted_, [this] {
        image_ = half_ ? halfImageOfFrame(frame_) : imageOfFrame(frame_, &buffers_);
        if (turn_) {
            // The track matrix maps stored pixels to shown ones in top-left-origin space, as
            // QTransform does; QImage::transformed moves the result back to the origin.
            image_ = image_.transformed(*turn_, Qt::SmoothTransformation);
        }
    });
    return image_;
}

std::optional<image::YuvFrameView> SourcePicture::decoded() const {
    if (turn_ || half_) {
        return std::nullopt;
    }
    return yuvViewOf(frame_);
}

std::optional<ExportFrameSource::Tracks> ExportFrameSource::chooseTracks(
    const media::Composition& composition, std::optional<int32_t> cameraTrackID) {
    const std::vector<int32_t> video = composition.trackIDs(media::TrackKind::video);
    if (video.empty()) {
        return std::nullopt;
    }
    Tracks tracks{video.front(), std::nullopt};
    for (int32_t id : video) {
        if (id != cameraTrackID) {
            tracks.screen = id;
            break;
        }
    }
    for (int32_t id : video) {
        if (id == cameraTrackID) {
            tracks.camera = id;
            break;
        }
    }
    return tracks;
}

Result<ExportFrameSource> ExportFrameSource::open(
    const media::Composition& composition, Tracks tracks, const media::Transform& screenTransform,
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures) {
    ExportFrameSource source(composition, tracks, screenTransform, std::move(failures));
    if (tracks.camera) {
        source.cameraGaps_ = composition.track(*tracks.camera)->emptyRanges();
    }
    if (auto opened = source.reopen(); !opened) {
        return opened.error();
    }
    return source;
}

Result<media::CompositionVideoReader> ExportFrameSource::openReader(int32_t trackID) const {
    auto reader = media::CompositionVideoReader::open(*composition_, trackID);
    if (reader && failures_) {
        reader->setFailurePlan(failures_);
    }
    return reader;
}

Result<void> ExportFrameSource::reopen() {
    auto screen = openReader(tracks_.screen);
    if (!screen) {
        return screen.error();
    }
    screen_.reader.emplace(std::move(screen.value()));
    if (tracks_.camera) {
        auto camera = openReader(*tracks_.camera);
        if (!camera) {
            return camera.error();
        }
        camera_.reader.emplace(std::move(camera.value()));
    }
    return {};
}

void ExportFrameSource::show(Stream& stream, const media::VideoFrame& frame, bool orient,
                             bool half) {
    if (stream.picture && stream.picture->frame().avFrame() == frame.avFrame() &&
        stream.picture->half() == half) {
        return;  // the same decoded picture as the last output frame: reuse its image
    }
    std::optional<QTransform> turn;
    if (orient && !transform_.isIdentity()) {
        turn = QTransform(transform_.a, transform_.b, transform_.c, transform_.d, 0, 0);
    }
    stream.picture = std::make_shared<const SourcePicture>(frame, turn, buffers_, half);
}

Result<void> ExportFrameSource::showLast(Stream& stream, bool orient) {
    if (stream.ended) {
        return {};
    }
    auto last = stream.reader->frameAt(stream.reader->duration() - 1);
    if (!last) {
        return last.error();
    }
    if (last.value()) {
        show(stream, *last.value(), orient);
    }
    stream.ended = true;
    return {};
}

Result<ExportFrameSource::Picture> ExportFrameSource::screenAt(double t, bool halfSize) {
    auto frame = screen_.reader->frameAt(t);
    if (!frame) {
        return frame.error();
    }
    if (!frame.value() && !screen_.picture) {
        // No frame yet at t: show the first frame early, when the track has one at all.
        const media::CompositionTrack& track = screen_.reader->track();
        for (const media::CompositionSegment& segment : track.segments) {
            if (!segment.isEmpty() && segment.target.end() > tickOf(t)) {
                frame = screen_.reader->frameAt(std::max(segment.target.start, tickOf(t)));
                if (!frame) {
                    return frame.error();
                }
                if (frame.value()) {
                    break;
                }
            }
        }
    }
    if (frame.value()) {
        show(screen_, *frame.value(), true, halfSize);
    } else if (screen_.picture && tickOf(t) >= screen_.reader->duration()) {
        if (auto last = showLast(screen_, true); !last) {
            return last.error();
        }
    }
    return screen_.picture;
}

bool ExportFrameSource::inCameraGap(double t) const {
    // Gaps are tested at the time t has on a grid of 1/600 s.
    const media::Ticks at = media::ticksFrom600ths(std::llround(t * 600));
    for (const media::TickRange& gap : cameraGaps_) {
        if (at >= gap.start && at < gap.end()) {
            return true;
        }
    }
    return false;
}

Result<ExportFrameSource::Picture> ExportFrameSource::cameraAt(double t) {
    if (!camera_.reader || inCameraGap(t)) {
        return Picture();
    }
    auto frame = camera_.reader->frameAt(t);
    if (!frame) {
        return frame.error();
    }
    if (frame.value()) {
        show(camera_, *frame.value(), false);
        return camera_.picture;
    }
    // No picture at t: before the webcam's first frame there is none; after the track's
    // end its last frame stays.
    if (tickOf(t) < camera_.reader->duration()) {
        return Picture();
    }
    if (auto last = showLast(camera_, false); !last) {
        return last.error();
    }
    return camera_.picture;
}

Result<const QImage*> ExportFrameSource::pictureAt(bool screen, double t, const Recovery& recover,
                                                   bool halfSize) {
    auto picture = sharedPictureAt(screen, t, recover, halfSize);
    if (!picture) {
        return picture.error();
    }
    return picture.value() ? &picture.value()->image() : nullptr;
}

Result<ExportFrameSource::Picture> ExportFrameSource::sharedPictureAt(bool screen, double t,
                                                                      const Recovery& recover,
                                                                      bool halfSize) {
    Stream& stream = screen ? screen_ : camera_;
    Damage& damage = damage_[screen ? 0 : 1];
    const Picture lastGood = stream.picture;
    if (damage.since && t < damage.retryAt) {
        return lastGood;
    }
    for (bool fresh = false;;) {
        auto image = screen ? screenAt(t, halfSize) : cameraAt(t);
        if (image) {
            endDamage(screen, t);
            return image;
        }
        if ((fresh || damage.since) && media::isDamagedData(image.error())) {
            if (!damage.since) {
                damage.since = t;
            }
            damage.retryAt = t + kDamageRetry;
            if (auto reopened = reopen(); !reopened) {
                return reopened.error();
            }
            return lastGood;
        }
        if (auto recovered = recover(t, image.error()); !recovered) {
            return recovered.error();
        }
        fresh = true;
    }
}

void ExportFrameSource::endDamage(double t) {
    endDamage(true, t);
    endDamage(false, t);
}

void ExportFrameSource::endDamage(bool screen, double t) {
    Damage& damage = damage_[screen ? 0 : 1];
    if (damage.since) {
        std::fprintf(stderr,
                     "[Export] the %s could not be decoded from %.1fs to %.1fs — the last good "
                     "picture is shown\n",
                     screen ? "video" : "webcam video", *damage.since, t);
        damage.since.reset();
    }
}

}  // namespace vm
