#include "render/gif_renderer.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>

#include "base/file_io.h"
#include "base/thread_name.h"
#include "image/gif_writer.h"
#include "image/steady_pixels.h"
#include "render/export_frame_source.h"

namespace vm {

int GifRenderer::resolutionCap(std::optional<int> settingsCap) {
    return settingsCap && *settingsCap < kResolutionCap ? *settingsCap : kResolutionCap;
}

int GifRenderer::effectiveFrameRate(int fps) {
    return std::clamp(fps, 8, 24);
}

void GifRenderer::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool GifRenderer::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

Result<void> GifRenderer::exportGif(const media::Composition& composition, const ClipMap& clipMap,
                                    const FrameDrawer& composer, int fps,
                                    std::optional<int32_t> cameraTrackID,
                                    const media::Transform& screenTransform,
                                    const std::filesystem::path& to, const Progress& progress) {
    const int f = effectiveFrameRate(fps);
    auto tracks = ExportFrameSource::chooseTracks(composition, cameraTrackID);
    if (!tracks) {
        return Error::make(kNoVideoTrack, "No video track found.");
    }
    auto source = ExportFrameSource::open(composition, *tracks, screenTransform, nullptr);
    if (!source) {
        return source.error();
    }
    const double duration = clipMap.outputDuration();
    const double expected = std::max(1.0, std::trunc(f * duration));
    // The GIF is written beside the target and replaces it only when complete, so a failed
    // or stopped export keeps the user's earlier file.
    auto file = StagedFile::create(to);
    if (!file) {
        return Error::make(kCannotCreate, "Could not create the GIF file.").causedBy(file.error());
    }
    auto writer =
        image::GifWriter::create(file->path(), composer.canvasWidth, composer.canvasHeight);
    if (!writer) {
        return Error::make(kCannotCreate, "Could not create the GIF file.")
            .causedBy(writer.error());
    }
    // Each frame is held against what the GIF shows once the frame before is written, so it
    // is reduced to its palette on a thread of its own while the next frame is decoded and
    // drawn, and written before that one is held. When no thread can be started, a frame is
    // reduced on this thread as it is written.
    struct Pending {
        std::future<Result<image::GifImage>> image;
        int delay = 0;
    };
    std::optional<Pending> pending;
    QImage shown;  // what the GIF shows so far, in the palettes' colours
    auto writePending = [&]() -> Result<void> {
        if (!pending) {
            return {};
        }
        auto encoded = pending->image.get();
        const int delay = pending->delay;
        pending.reset();
        if (!encoded) {
            return encoded.error();
        }
        image::drawGifImage(shown, *encoded);
        return writer->add(*encoded, delay);
    };
    const int width = composer.canvasWidth;
    const int height = composer.canvasHeight;
    for (int64_t i = 0;; ++i) {
        if (isCancelled()) {
            return cancellationError();
        }
        const double t = static_cast<double>(i) / f;
        if (!(t < duration)) {
            break;
        }
        // A decoder that dies gets one fresh reader per frame; damage is moved past.
        std::optional<double> recovered;
        auto recover = [&](double at, const Error& e) -> Result<void> {
            if (recovered == at) {
                return e;
            }
            recovered = at;
            return source->reopen();
        };
        // Where the frame draws the screen at half its size or less, the picture is
        // converted at half size: a quarter of the pixels to convert and to resample.
        const double sourceTime = clipMap.sourceTime(t);
        const bool half = composer.sourceScaleAt && composer.composeAtScale &&
                          composer.sourceScaleAt(sourceTime) < 1;
        auto screen = source->pictureAt(true, t, recover, half);
        if (!screen) {
            return screen.error();
        }
        if (!screen.value()) {
            return Error::make(kNoVideoFrames, "The recording contains no video frames.");
        }
        auto camera = source->pictureAt(false, t, recover);
        if (!camera) {
            return camera.error();
        }
        QImage frame =
            source->screenIsHalfSize()
                ? composer.composeAtScale(*screen.value(), camera.value(), sourceTime, 0.5)
                : composer.compose(*screen.value(), camera.value(), sourceTime);
        // The frame shows until the next one or the end of the edit. Delays come from the
        // running time in hundredths, so their rounding never adds up.
        const double end = std::min(static_cast<double>(i + 1) / f, duration);
        const auto delay = static_cast<int>(std::lround(end * 100) - std::lround(t * 100));
        if (!frame.isNull() && delay > 0) {
            if (auto written = writePending(); !written) {
                return written.error();
            }
            if (frame.size() != QSize(width, height)) {
                frame =
                    frame.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            // What the GIF shows, in its palettes' colours, is the reference: pixels that
            // only wavered around it keep it exactly and become transparent. Held against
            // the colours drawn before instead, a pixel would keep the palette's error of
            // the frame that last wrote it on top of the tolerance, and whatever passed
            // over it would stay as a faint trace.
            const bool comparable = shown.size() == frame.size() &&
                                    shown.format() == frame.format() && frame.depth() == 32;
            if (comparable) {
                image::holdSteadyPixels(frame.bits(), frame.bytesPerLine(), shown.constBits(),
                                        shown.bytesPerLine(), frame.width(), frame.height(),
                                        kSteadyTolerance, kFlatSteadyTolerance);
            } else {
                shown = QImage(frame.size(), frame.format());
                shown.fill(Qt::black);
            }
            pending = Pending{
                std::async(std::launch::async | std::launch::deferred,
                           [frame, previous = comparable ? shown : QImage(), width, height] {
                               nameCurrentThread("gif-encode");
                               return image::GifWriter::encode(
                                   frame, previous.isNull() ? nullptr : &previous, width, height);
                           }),
                delay};
        }
        const double p = std::min(1.0, static_cast<double>(i + 1) / expected);
        if (p - lastReportedProgress_ >= 0.01) {
            lastReportedProgress_ = p;
            if (progress) {
                progress(p);
            }
        }
    }
    source->endDamage(duration);
    if (auto written = writePending(); !written) {
        return written.error();
    }
    if (auto finished = writer->finish(); !finished) {
        return Error::make(kCannotFinish, "Could not finish writing the GIF.")
            .causedBy(finished.error());
    }
    if (auto committed = file->commit(); !committed) {
        return Error::make(kCannotFinish, "Could not finish writing the GIF.")
            .causedBy(committed.error());
    }
    if (progress) {
        progress(1);
    }
    return {};
}

}  // namespace vm
