#include "render/frame_composer.h"

#include <QPainter>

#include <cmath>

#include "image/yuv_convert.h"
#include "render/background_presets.h"
#include "render/screen_pass.h"

namespace vm {
namespace {

// Keystrokes stay while most of the screen shows.
constexpr double kKeystrokeScreenWeight = 0.4;
// Below this camera weight the webcam would not show.
constexpr double kCameraVisibleWeight = 0.01;

CanvasGeometry geometryFor(const EventsFile& events, const ComposeSettings& s) {
    return CanvasGeometry::make({double(events.meta.pixelWidth), double(events.meta.pixelHeight),
                                 s.background.kind != BackgroundChoice::Kind::none,
                                 aspectRatio(s.aspect), s.windowFrame != WindowFrameStyle::none,
                                 s.paddingFraction, s.cornerRadius, s.resolutionCap});
}

PointerLook pointerLook(const ComposeSettings& s) {
    return {s.cursorSize, s.cursorSmoothing, s.hideCursor,  s.clickRipples,
            s.cursorHalo, s.cursorSpotlight, s.spotlightDim};
}

CameraLook cameraLook(const ComposeSettings& s) {
    return {s.cameraShape,    s.cameraBorder, s.cameraBorderWidth, s.cameraShadow,
            s.cameraBackdrop, s.cameraScene,  s.cameraPosition,    s.cameraSize};
}

}  // namespace

std::unique_ptr<FrameComposer> FrameComposer::make(
    const EventsFile& events, const ComposeSettings& settings,
    const std::optional<std::filesystem::path>& folder, image::ThreadPool& pool) {
    const double w = double(events.meta.pixelWidth), h = double(events.meta.pixelHeight);
    // Past 2^24 pixels a side no canvas fits in an image anyway.
    if (!(w >= 1 && h >= 1 && w < (1 << 24) && h < (1 << 24)))
        return nullptr;
    return std::unique_ptr<FrameComposer>(new FrameComposer(events, settings, folder, pool));
}

FrameComposer::FrameComposer(const EventsFile& events, const ComposeSettings& settings,
                             const std::optional<std::filesystem::path>& folder,
                             image::ThreadPool& pool)
    : pool_(pool),
      events_(events),
      settings_(settings),
      geometry_(geometryFor(events, settings)),
      timeline_(events, settings.zoom.enabled ? settings.zoomSegments : std::vector<ZoomSegment>{},
                settings.keptRanges),
      layoutTimeline_(settings.layoutSegments, events.meta.duration, settings.cameraEnabled,
                      settings.sceneTransition),
      layers_(CanvasLayers::make(geometry_, {settings.background, settings.backgroundBlur,
                                             settings.shadow, settings.windowFrame})),
      animated_(settings.background.kind == BackgroundChoice::Kind::animated
                    ? &AnimatedPreset::preset(settings.background.payload)
                    : nullptr),
      pointer_(events, pointerLook(settings), geometry_, folder),
      keys_(events, settings.showKeystrokes, geometry_.uiScale),
      camera_(geometry_, cameraLook(settings)),
      texts_(settings.textSegments, geometry_.canvasW, geometry_.canvasH) {}

Viewport FrameComposer::viewport(double t) const {
    const CameraFrame camera = timeline_.camera(t);
    return viewportFor(geometry_.srcW, geometry_.srcH, camera.scale, camera.cx, camera.cy);
}

std::vector<RegionFrame> FrameComposer::blurFrames(double t, const Viewport& view) const {
    return vm::blurFrames(settings_.blurRegions, t, geometry_, view);
}

std::vector<TextCards::TextFrame> FrameComposer::textFrames(double t) const {
    return texts_.textFrames(t);
}

double FrameComposer::sourceScaleAt(double t) const {
    // A redaction covers the recording's own pixels, at its full size.
    if (redactsAt(settings_.blurRegions, t)) {
        return 1;
    }
    const ZoomPlacement placement = zoomPlacement(geometry_, viewport(t));
    bool halfIsEnough = placement.to.width <= placement.from.width * 0.5 &&
                        placement.to.height <= placement.from.height * 0.5;
    return halfIsEnough ? 0.5 : 1;
}

QImage FrameComposer::compose(const image::SourcePixels& source, const QImage* camera, double t,
                              double sourceScale) const {
    const LayoutState state = layoutTimeline_.state(t);
    const Viewport view = viewport(t);
    QImage redacted;
    if (redactsAt(settings_.blurRegions, t)) {
        // Redaction works on the recording's pixels: a decoded frame is converted whole.
        redacted = source.image() ? source.image()->copy() : image::yuvToImage(source.frame());
        redact(redacted, settings_.blurRegions, t);
    }
    const image::SourcePixels screen = redacted.isNull() ? source : image::SourcePixels(redacted);
    QImage background;
    if (animated_)
        background = animated_->image(t, geometry_.canvasW, geometry_.canvasH);
    QImage frame = ScreenPass{geometry_, layers_, pool_, sourceScale, &canvases_}.draw(
        screen, view, state.screen, animated_ ? &background : nullptr,
        [&](QPainter& painter) { pointer_.draw(painter, t, view); });
    if (state.screen > kKeystrokeScreenWeight && !keys_.empty()) {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        keys_.draw(painter, t, geometry_.canvasW, geometry_.canvasH);
    }
    if (settings_.cameraEnabled && camera && !camera->isNull() &&
        state.camera > kCameraVisibleWeight)
        camera_.drawCameraLayer(frame, camera_.processCamera(*camera, t), state);
    texts_.drawTexts(frame, t);
    return frame;
}

}  // namespace vm
