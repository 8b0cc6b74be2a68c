#include "models/edit_segments.h"

#include <algorithm>
#include <cmath>

namespace vm {

ZoomSegment ZoomSegment::decode(const json::ObjectReader& r) {
    return {r.required<Uuid>("id"),        r.required<double>("start"),
            r.required<double>("end"),     r.required<double>("scale"),
            r.optional<double>("targetX"), r.optional<double>("targetY")};
}

void ZoomSegment::encode(json::ObjectWriter& w) const {
    w.set("id", id);
    w.set("start", start);
    w.set("end", end);
    w.set("scale", scale);
    w.set("targetX", targetX);
    w.set("targetY", targetY);
}

LayoutSegment LayoutSegment::decode(const json::ObjectReader& r) {
    return {r.required<Uuid>("id"), r.required<double>("start"), r.required<double>("end"),
            r.required<CameraLayout>("mode")};
}

void LayoutSegment::encode(json::ObjectWriter& w) const {
    w.set("id", id);
    w.set("start", start);
    w.set("end", end);
    w.set("mode", mode);
}

TextAnchor TextSegment::effectiveAnchor() const {
    if (anchor)
        return *anchor;
    switch (style) {
        case TextStyle::caption:
            return TextAnchor::bottom;
        case TextStyle::lowerThird:
            return TextAnchor::bottomLeft;
        case TextStyle::title:
            return TextAnchor::center;
    }
    return TextAnchor::bottom;
}

double TextSegment::effectiveScale() const {
    if (!scale || std::isnan(*scale))
        return 1;
    return std::clamp(*scale, kMinScale, kMaxScale);
}

double TextSegment::effectiveBgOpacity() const {
    if (bgOpacity)
        return *bgOpacity;
    switch (style) {
        case TextStyle::caption:
            return 0.62;
        case TextStyle::lowerThird:
            return 0.58;
        case TextStyle::title:
            return 0;
    }
    return 0;
}

TextAnimation TextSegment::effectiveAnimation() const {
    return animation.value_or(TextAnimation::fade);
}

TextSegment TextSegment::decode(const json::ObjectReader& r) {
    return {r.required<Uuid>("id"),
            r.required<double>("start"),
            r.required<double>("end"),
            r.required<std::string>("text"),
            r.optional<std::string>("subtext"),
            r.required<TextStyle>("style"),
            r.optional<TextAnchor>("anchor"),
            r.optional<double>("scale"),
            r.optional<std::string>("textColorHex"),
            r.optional<std::string>("bgColorHex"),
            r.optional<double>("bgOpacity"),
            r.optional<double>("posX"),
            r.optional<double>("posY"),
            r.optional<TextAnimation>("animation")};
}

void TextSegment::encode(json::ObjectWriter& w) const {
    w.set("id", id);
    w.set("start", start);
    w.set("end", end);
    w.set("text", text);
    w.set("subtext", subtext);
    w.set("style", style);
    w.set("anchor", anchor);
    w.set("scale", scale);
    w.set("textColorHex", textColorHex);
    w.set("bgColorHex", bgColorHex);
    w.set("bgOpacity", bgOpacity);
    w.set("posX", posX);
    w.set("posY", posY);
    w.set("animation", animation);
}

double BlurRegion::effectiveStrength() const {
    if (std::isnan(strength))
        return 0;
    return std::clamp(strength, 0.0, 1.0);
}

BlurRegion BlurRegion::decode(const json::ObjectReader& r) {
    return {r.required<Uuid>("id"),         r.required<double>("start"),
            r.required<double>("end"),      r.required<double>("x"),
            r.required<double>("y"),        r.required<double>("width"),
            r.required<double>("height"),   r.required<RedactStyle>("style"),
            r.required<double>("strength"), r.optional<std::string>("colorHex")};
}

void BlurRegion::encode(json::ObjectWriter& w) const {
    w.set("id", id);
    w.set("start", start);
    w.set("end", end);
    w.set("x", x);
    w.set("y", y);
    w.set("width", width);
    w.set("height", height);
    w.set("style", style);
    w.set("strength", strength);
    w.set("colorHex", colorHex);
}

}  // namespace vm
