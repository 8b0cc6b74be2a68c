#include "models/style_document.h"

namespace vm {

namespace {

constexpr double kLegacyBorderWidth = 2;

template <class E>
std::optional<E> lenient(const std::optional<std::string>& text) {
    return text ? json::enumFromRaw<E>(*text) : std::nullopt;
}

}  // namespace

std::optional<WindowFrameStyle> StyleDocument::windowFrameValue() const {
    return lenient<WindowFrameStyle>(windowFrame);
}

std::optional<CanvasAspect> StyleDocument::aspectValue() const {
    return lenient<CanvasAspect>(aspect);
}

std::optional<PiPPosition> StyleDocument::cameraPositionValue() const {
    return lenient<PiPPosition>(cameraPosition);
}

CameraBubbleStyle StyleDocument::applyCameraStyle(CameraBubbleStyle current) const {
    if (auto shape = lenient<CameraShape>(cameraShape)) {
        current.shape = *shape;
    } else if (cameraCircle) {
        current.shape = *cameraCircle ? CameraShape::circle : CameraShape::rounded;
        current.border = CameraBorder::white;
        current.borderWidth = kLegacyBorderWidth;
    }
    if (auto border = lenient<CameraBorder>(cameraBorder))
        current.border = *border;
    if (cameraBorderWidth)
        current.borderWidth = *cameraBorderWidth;
    return current;
}

void StyleDocument::setCameraStyle(const CameraBubbleStyle& bubble) {
    cameraShape = json::enumRaw(bubble.shape);
    cameraCircle = bubble.shape == CameraShape::circle;
    cameraBorder = json::enumRaw(bubble.border);
    cameraBorderWidth = bubble.borderWidth;
}

StyleDocument StyleDocument::decode(const json::ObjectReader& r) {
    return {r.optional<BackgroundChoice>("background"),
            r.optional<double>("backgroundBlur"),
            r.optional<double>("paddingFraction"),
            r.optional<double>("cornerRadius"),
            r.optional<bool>("shadow"),
            r.optional<std::string>("windowFrame"),
            r.optional<std::string>("aspect"),
            r.optional<double>("zoomMaxZoom"),
            r.optional<double>("cursorSize"),
            r.optional<double>("cursorSmoothing"),
            r.optional<bool>("hideCursor"),
            r.optional<bool>("clickRipples"),
            r.optional<bool>("cursorHalo"),
            r.optional<bool>("clickSound"),
            r.optional<bool>("cursorSpotlight"),
            r.optional<double>("spotlightDim"),
            r.optional<bool>("showKeystrokes"),
            r.optional<bool>("cameraEnabled"),
            r.optional<std::string>("cameraPosition"),
            r.optional<double>("cameraSize"),
            r.optional<bool>("cameraCircle"),
            r.optional<bool>("cameraShadow"),
            r.optional<std::string>("cameraShape"),
            r.optional<std::string>("cameraBorder"),
            r.optional<double>("cameraBorderWidth")};
}

void StyleDocument::encode(json::ObjectWriter& w) const {
    w.set("background", background);
    w.set("backgroundBlur", backgroundBlur);
    w.set("paddingFraction", paddingFraction);
    w.set("cornerRadius", cornerRadius);
    w.set("shadow", shadow);
    w.set("windowFrame", windowFrame);
    w.set("aspect", aspect);
    w.set("zoomMaxZoom", zoomMaxZoom);
    w.set("cursorSize", cursorSize);
    w.set("cursorSmoothing", cursorSmoothing);
    w.set("hideCursor", hideCursor);
    w.set("clickRipples", clickRipples);
    w.set("cursorHalo", cursorHalo);
    w.set("clickSound", clickSound);
    w.set("cursorSpotlight", cursorSpotlight);
    w.set("spotlightDim", spotlightDim);
    w.set("showKeystrokes", showKeystrokes);
    w.set("cameraEnabled", cameraEnabled);
    w.set("cameraPosition", cameraPosition);
    w.set("cameraSize", cameraSize);
    w.set("cameraCircle", cameraCircle);
    w.set("cameraShadow", cameraShadow);
    w.set("cameraShape", cameraShape);
    w.set("cameraBorder", cameraBorder);
    w.set("cameraBorderWidth", cameraBorderWidth);
}

}  // namespace vm
