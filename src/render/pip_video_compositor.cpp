#include "render/pip_video_compositor.h"

#include <QPainter>
#include <QTransform>

#include <cstring>

#include "render/frame_composer.h"
#include "render/frame_image.h"

namespace vm {

namespace {

Error compositorError(int code) {
    return Error::make(code, "");
}

// Turns the screen picture the way the track's transform says. QImage rows run top down,
// the transform's own convention, so it applies as it stands; transformed() places the
// result's extent at (0, 0) again.
QImage oriented(const QImage& image, const media::Transform& transform) {
    if (transform.isIdentity()) {
        return image;
    }
    return image.transformed(QTransform(transform.a, transform.b, transform.c, transform.d, 0, 0));
}

}  // namespace

const QImage& PiPVideoCompositor::Converted::of(const media::VideoFrame& frame,
                                                const media::Transform& transform, bool halfSize) {
    // Frames share the decoder's buffers; holding `source` keeps its buffer from being
    // reused, so the same data and time mean the same picture.
    if (source.empty() || source.view().data[0] != frame.view().data[0] ||
        source.pts() != frame.pts() || half != halfSize) {
        image = QImage();  // its buffer may serve the new picture
        image =
            oriented(halfSize ? halfImageOfFrame(frame) : imageOfFrame(frame, &buffers), transform);
        source = frame;
        half = halfSize;
    }
    return image;
}

PiPVideoCompositor::PiPVideoCompositor(Config config) : config_(std::move(config)) {}

void PiPVideoCompositor::install(media::VideoComposition& video, Config config) {
    config.videoCompositionID = video.id();
    video.customCompositor = [config = std::move(config)] {
        return std::make_unique<PiPVideoCompositor>(config);
    };
}

void PiPVideoCompositor::allowProxy(media::VideoComposition& video, const Config& config,
                                    const std::filesystem::path& movie,
                                    const std::filesystem::path& proxy) {
    video.reducedSources[movie] = proxy;
    video.reducedFits = [composer = config.composer, clipMap = config.clipMap](double time) {
        return composer && composer->sourceScaleAt(clipMap.sourceTime(time)) < 1;
    };
}

void PiPVideoCompositor::startRequest(media::VideoCompositionRequest& request) {
    const Config* config = &config_;
    if (!config->composer || config->videoCompositionID != request.videoCompositionID()) {
        request.finish(compositorError(kNoFrameCode));
        return;
    }
    const media::VideoFrame* screen = request.sourceFrame(config->screenTrackID);
    double sourceTime = config->clipMap.sourceTime(request.compositionTime());
    // A screen shown at half its size or less is converted at half size: a quarter of the
    // pixels to convert and to resample, and the same picture. A frame of the recording's
    // preview proxy is that half-size picture already.
    const bool reduced = request.isReduced(config->screenTrackID);
    double sourceScale = reduced ? 0.5 : config->composer->sourceScaleAt(sourceTime);
    const bool half = !reduced && sourceScale < 1;
    // An upright decoded picture drawn at its own size goes to the composer as it is: the
    // resample converts the pixels it reads as it reads them, the same colours a whole
    // conversion gives, without writing a full-size colour copy and reading it back.
    std::optional<image::YuvFrameView> planes;
    if (screen && !half && config->screenTransform.isIdentity()) {
        planes = yuvViewOf(*screen);
    }
    QImage source;
    if (planes) {
        // Keeps no decoder buffer that no later frame will use.
        screen_.source = {};
        screen_.image = QImage();
    } else if (screen) {
        source = screen_.of(*screen, config->screenTransform, half);
    }
    if (!planes && source.isNull()) {
        request.finish(compositorError(kNoFrameCode));
        return;
    }
    // A missing webcam frame (a gap in its track) leaves the webcam out of this frame only.
    const media::VideoFrame* cameraFrame =
        config->cameraTrackID ? request.sourceFrame(*config->cameraTrackID) : nullptr;
    const QImage camera = cameraFrame ? camera_.of(*cameraFrame, {}, false) : QImage();
    QImage composed = config->composer->compose(
        planes ? image::SourcePixels(*planes) : image::SourcePixels(source),
        camera.isNull() ? nullptr : &camera, sourceTime, sourceScale);
    // A frame composed at the output size is the answer itself: copying it into a fresh
    // buffer would cost a canvas-sized allocation and copy on every frame.
    const media::RenderContext& context = request.renderContext();
    if (composed.size() == QSize(context.width(), context.height()) &&
        composed.format() == QImage::Format_ARGB32_Premultiplied) {
        request.finish(std::move(composed));
        return;
    }
    QImage buffer = context.newPixelBuffer();
    if (buffer.isNull()) {
        request.finish(compositorError(kNoBufferCode));
        return;
    }
    QPainter painter(&buffer);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, config->composer->canvasW(), config->composer->canvasH()),
                      composed);
    painter.end();
    request.finish(std::move(buffer));
}

}  // namespace vm
