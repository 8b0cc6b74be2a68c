#include "render/camera_layer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "image/blend.h"
#include "image/blur.h"
#include "image/pixels.h"
#include "image/resample.h"
#include "platform/vision/masks.h"
#include "render/background_presets.h"
#include "render/camera_shape.h"
#include "render/canvas_layers.h"

namespace vm {
namespace {

// The room behind the person blurred with `sigma`, edges repeated. A blur this wide keeps no
// detail finer than a few pixels, so it runs on a copy shrunk by up to four (sigma shrunk
// with it, never below 4) and is stretched back bilinearly: the same picture within a
// level or two for a fraction of the work, which matters at every exported frame.
QImage blurredBackdrop(const QImage& frame, double sigma) {
    const int factor = std::clamp(int(sigma / 4), 1, 4);
    if (factor == 1) {
        QImage result = frame;
        image::gaussianBlur(result, sigma);
        return result;
    }
    const QSize small((frame.width() + factor - 1) / factor,
                      (frame.height() + factor - 1) / factor);
    QImage reduced = vision::scaledPicture(frame, small);
    image::gaussianBlur(reduced, sigma * small.width() / frame.width());
    return vision::scaledPicture(reduced, frame.size());
}

constexpr int kOutlinePoints = 720;
constexpr int kMorphDirections = 360;
constexpr double kMorphMaxSide = 1280;

// Room around a shape for its shadow: the drop of 6 u and three sigmas of the 14 u blur.
int shadowMargin(double u) {
    return int(std::ceil(48 * u)) + 2;
}

// A rectangle in image rows that holds every pixel a canvas box touches.
QRect touchedRows(const CanvasRect& box, int canvasH) {
    const QRectF rows = box.inImage(canvasH);
    const int left = int(std::floor(rows.left())), top = int(std::floor(rows.top()));
    const int right = int(std::ceil(rows.right())), bottom = int(std::ceil(rows.bottom()));
    return {left, top, right - left, bottom - top};
}

// A layer's image stretched over `box` and drawn into a new mask covering `region` (image
// rows).
QImage coverageIn(const QImage& layerImage, const CanvasRect& box, QRect region, int canvasH) {
    QImage out = image::makeMask(region.width(), region.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box.inImage(canvasH).translated(-region.topLeft()), layerImage,
                      QRectF(layerImage.rect()));
    return out;
}

}  // namespace

CameraLayer::CameraLayer(const CanvasGeometry& geometry, const CameraLook& look,
                         BackendFactory backendFactory)
    : geometry_(geometry), look_(look), backendFactory_(std::move(backendFactory)) {
    const double u = geometry.uiScale;
    pipRect_ = bubbleRect(geometry, look.shape, look.position, look.size);
    fullRect_ = geometry.block;
    borderWidth_ = look.border == CameraBorder::none ? 0 : u * look.borderWidth;
    const std::vector<QPointF> bubble = outline(look.shape, pipRect_, kOutlinePoints, 18 * u);
    if (auto mask = fillShape(bubble, 0, {}))
        pipMask_ = {mask->image.convertToFormat(image::kMaskFormat), mask->box};
    if (borderWidth_ > 0.25)
        if (auto ring = fillShape(bubble, borderWidth_, borderColors(look.border)))
            pipRing_ = {ring->image, ring->box};
    if (look.shadow)
        if (auto grown = fillShape(bubble, borderWidth_, {}))
            pipShadow_ = shadowOf({grown->image, grown->box});
    morphFrom_ = supportOutline(bubble, kMorphDirections);
    morphTo_ = roundedRectSupport(fullRect_, geometry.cornerRadius, kMorphDirections);
    const QRect fullRows = touchedRows(fullRect_, geometry.canvasH);
    fullMask_.box = {double(fullRows.left()), double(geometry.canvasH - fullRows.bottom() - 1),
                     double(fullRows.width()), double(fullRows.height())};
    fullMask_.image = image::makeMask(fullRows.width(), fullRows.height());
    if (!fullMask_.image.isNull()) {
        QPainter painter(&fullMask_.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(fullRect_.inImage(geometry.canvasH).translated(-fullRows.topLeft()),
                                geometry.cornerRadius, geometry.cornerRadius);
    }
    if (look.shadow && fullMask_.valid())
        fullShadow_ = shadowOf(fullMask_);
}

CameraLayer::Layer CameraLayer::shadowOf(const Layer& shape) const {
    const double u = geometry_.uiScale;
    const int margin = shadowMargin(u);
    const QRect rows = touchedRows(shape.box, geometry_.canvasH);
    const QRect region = rows.adjusted(-margin, -margin, margin, margin);
    const CanvasRect box{double(region.left()), double(geometry_.canvasH - region.bottom() - 1),
                         double(region.width()), double(region.height())};
    const QImage darkness =
        dropShadow(coverageIn(shape.image, shape.box, region, geometry_.canvasH), u);
    return {darkness.convertToFormat(image::kColorFormat), box};
}

void CameraLayer::drawOver(QImage& picture, const Layer& layer, double k, double opacity) const {
    if (!layer.valid() || opacity <= 0)
        return;
    const CanvasRect box = layer.box.scaledAbout(k, pipRect_.midX(), pipRect_.midY());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::min(opacity, 1.0));
    painter.drawImage(box.inImage(geometry_.canvasH), layer.image, QRectF(layer.image.rect()));
}

void CameraLayer::blendFrame(QImage& picture, const QImage& frame, const CanvasRect& into,
                             const Layer& mask, const CanvasRect& maskBox, double c) const {
    const int canvasH = geometry_.canvasH;
    const QRect region = touchedRows(maskBox, canvasH).intersected(picture.rect());
    if (region.isEmpty() || !mask.valid())
        return;
    const bool asPrepared = mask.image.format() == image::kMaskFormat &&
                            mask.image.size() == region.size() &&
                            maskBox.inImage(canvasH) == QRectF(region);
    const QImage coverage =
        asPrepared ? mask.image : coverageIn(mask.image, maskBox, region, canvasH);
    QImage camera = image::makeColorImage(region.width(), region.height());
    const CanvasRect placed = fillRect(frame.width(), frame.height(), into);
    image::resampleInto(camera, placed.inImage(canvasH).translated(-region.topLeft()), frame,
                        QRectF(frame.rect()));
    image::blendWithMask(picture, region.topLeft(), camera, coverage, float(c));
}

void CameraLayer::drawCameraLayer(QImage& picture, const QImage& frame,
                                  const LayoutState& state) const {
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return;
    const double c = state.camera, b = state.fullFrame;
    const double k = popInScale(c);
    switch (cameraForm(b)) {
        case CameraForm::bubble:
            drawBubble(picture, frame, c, k);
            break;
        case CameraForm::fullFrame:
            drawFullFrame(picture, frame, c);
            break;
        case CameraForm::morph:
            drawMorph(picture, frame, c, k, b);
            break;
    }
}

void CameraLayer::drawBubble(QImage& picture, const QImage& frame, double c, double k) const {
    // Above 0.999 the prepared layers are used where they lie.
    const double scale = k > 0.999 ? 1 : k;
    drawOver(picture, pipShadow_, scale, c);
    drawOver(picture, pipRing_, scale, c);
    const CanvasRect centre = pipRect_;
    const CanvasRect rect = pipRect_.scaledAbout(scale, centre.midX(), centre.midY());
    const CanvasRect maskBox = pipMask_.box.scaledAbout(scale, centre.midX(), centre.midY());
    blendFrame(picture, frame, rect, pipMask_, maskBox, c);
}

void CameraLayer::drawFullFrame(QImage& picture, const QImage& frame, double c) const {
    drawOver(picture, fullShadow_, 1, c);
    blendFrame(picture, frame, fullRect_, fullMask_, fullMask_.box, c);
}

void CameraLayer::drawMorph(QImage& picture, const QImage& frame, double c, double k,
                            double b) const {
    const std::vector<QPointF> points =
        morphPoints(morphFrom_, morphTo_, k, QPointF(pipRect_.midX(), pipRect_.midY()), b);
    const auto shape = fillShape(points, 0, {}, kMorphMaxSide);
    if (!shape)
        return;
    const Layer mask{shape->image.convertToFormat(image::kMaskFormat), shape->box};
    if (look_.shadow)
        drawOver(picture, shadowOf(mask), 1, c);
    if (const auto rimOpacity = morphRimOpacity(borderWidth_, b))
        if (auto rim = fillShape(points, borderWidth_, borderColors(look_.border), kMorphMaxSide))
            drawOver(picture, {rim->image, rim->box}, 1, c * *rimOpacity);
    blendFrame(picture, frame, morphRect(pipRect_, fullRect_, k, b), mask, mask.box, c);
}

PersonSegmenter& CameraLayer::segmenter() {
    std::call_once(segmenterOnce_, [this] {
        segmenter_ =
            std::make_unique<PersonSegmenter>(backendFactory_ ? backendFactory_() : nullptr);
    });
    return *segmenter_;
}

QImage CameraLayer::processCamera(const QImage& frame, double t) {
    if (look_.backdrop == CameraBackdrop::none || frame.width() <= 1 || frame.height() <= 1)
        return frame;
    const auto mask = segmenter().mask(frame, t);
    // A mask cached for a frame of another size would blend the wrong pixels.
    if (!mask || mask->size() != frame.size())
        return frame;
    QImage result;
    if (look_.backdrop == CameraBackdrop::blur) {
        result = blurredBackdrop(frame.convertToFormat(image::kColorFormat),
                                 backdropBlurSigma(frame.width()));
    } else {
        result = sceneImage(frame.width(), frame.height()).copy();
    }
    if (result.size() != frame.size())
        return frame;
    image::blendWithMask(result, QPoint(0, 0), frame.convertToFormat(image::kColorFormat), *mask);
    return result;
}

QImage CameraLayer::sceneImage(double width, double height) {
    const std::string key = sceneKey(look_.scene, width, height);
    std::lock_guard guard(sceneLock_);
    if (sceneCache_ && sceneCache_->first == key)
        return sceneCache_->second;
    const int w = std::max(2, int(width)), h = std::max(2, int(height));
    const QImage gradient = GradientPreset::preset(look_.scene).makeImage(w, h);
    // Cropped to the rectangle from its lower-left corner (image rows run downwards).
    const int cropW = std::clamp(int(std::ceil(width)), 1, w);
    const int cropH = std::clamp(int(std::ceil(height)), 1, h);
    QImage backdrop = gradient.copy(0, h - cropH, cropW, cropH);
    sceneCache_.emplace(key, backdrop);
    return backdrop;
}

std::optional<std::string> CameraLayer::cachedSceneKey() {
    std::lock_guard guard(sceneLock_);
    if (!sceneCache_)
        return std::nullopt;
    return sceneCache_->first;
}

}  // namespace vm
