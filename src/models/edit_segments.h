#pragma once

// The timed items an edit places over the recording: zoom moments, scenes, texts and
// blur regions. Plain values, compared member by member (a member holding NaN never
// equals); all times are source seconds; `end` is meant to be later than `start` but the
// types do not check it. Coded to and from JSON objects under their member names; an
// enumeration member whose text is none of its raw values fails the decoding, and with
// it the whole edit document.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/json_coder.h"
#include "base/uuid.h"
#include "models/text_animation.h"

namespace vm {

// A zoom moment: the camera zooms to `scale` between start and end.
struct ZoomSegment {
    Uuid id;
    double start = 0;
    double end = 0;
    // At full zoom the visible part is the recording's size divided by `scale`.
    double scale = 1;
    // Focus point in pixels of the recorded video, origin top left.
    std::optional<double> targetX;
    std::optional<double> targetY;

    // True when both coordinates are present; otherwise the camera follows the pointer.
    bool hasPinnedFocus() const { return targetX && targetY; }

    static ZoomSegment decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const ZoomSegment&) const = default;
};

// What a scene shows.
enum class CameraLayout { both, cameraOnly, screenOnly };

// A scene: from start to end the picture shows `mode`.
struct LayoutSegment {
    Uuid id;
    double start = 0;
    double end = 0;
    CameraLayout mode = CameraLayout::both;

    static LayoutSegment decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const LayoutSegment&) const = default;
};

enum class TextStyle { caption, lowerThird, title };

// Where a text card sits in the three-by-three grid of card places.
enum class TextAnchor {
    topLeft,
    top,
    topRight,
    left,
    center,
    right,
    bottomLeft,
    bottom,
    bottomRight
};

// The anchors in rows from top to bottom, each row left to right, as the position picker
// lays out its buttons.
inline constexpr std::array<std::array<TextAnchor, 3>, 3> kTextAnchorGrid{{
    {TextAnchor::topLeft, TextAnchor::top, TextAnchor::topRight},
    {TextAnchor::left, TextAnchor::center, TextAnchor::right},
    {TextAnchor::bottomLeft, TextAnchor::bottom, TextAnchor::bottomRight},
}};

// A caption, lower third or title. Absent optionals mean the style's own choices.
struct TextSegment {
    static constexpr double kMinScale = 0.6;
    static constexpr double kMaxScale = 1.8;

    Uuid id;
    double start = 0;
    double end = 0;
    std::string text;
    std::optional<std::string> subtext;
    TextStyle style = TextStyle::caption;
    std::optional<TextAnchor> anchor;
    std::optional<double> scale;
    std::optional<std::string> textColorHex;
    std::optional<std::string> bgColorHex;
    std::optional<double> bgOpacity;
    // Free position: the card's centre as fractions of the canvas, y from the top.
    std::optional<double> posX;
    std::optional<double> posY;
    std::optional<TextAnimation> animation;

    // The anchor, or the style's own place when absent (caption bottom centre, lower
    // third bottom left, title centre).
    TextAnchor effectiveAnchor() const;
    // The size factor: 1 when absent, else kept within 0.6...1.8.
    double effectiveScale() const;
    // The background opacity: when absent 0.62 for a caption, 0.58 for a lower third and
    // 0 for a title.
    double effectiveBgOpacity() const;
    // The entrance animation; "fade" when absent.
    TextAnimation effectiveAnimation() const;
    // True when both posX and posY are present; the free position then replaces the anchor.
    bool hasFreePosition() const { return posX && posY; }

    static TextSegment decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const TextSegment&) const = default;
};

// How a blur region hides what lies under it.
enum class RedactStyle { blur, pixelate, block };

// A covered box in pixels of the recorded video (origin top left), both ends of its time
// span included.
struct BlurRegion {
    Uuid id;
    double start = 0;
    double end = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    RedactStyle style = RedactStyle::blur;
    // Amount of blur or pixellation, used within 0...1.
    double strength = 0;
    // Fill of a "block" box as hexadecimal colour text.
    std::optional<std::string> colorHex;

    // `strength` kept within 0...1 (0 for a value that is not a number).
    double effectiveStrength() const;

    static BlurRegion decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const BlurRegion&) const = default;
};

}  // namespace vm

namespace vm::json {

template <>
struct EnumTable<CameraLayout> {
    static constexpr std::array<std::pair<CameraLayout, const char*>, 3> kEntries{{
        {CameraLayout::both, "both"},
        {CameraLayout::cameraOnly, "cameraOnly"},
        {CameraLayout::screenOnly, "screenOnly"},
    }};
};

template <>
struct EnumTable<TextStyle> {
    static constexpr std::array<std::pair<TextStyle, const char*>, 3> kEntries{{
        {TextStyle::caption, "caption"},
        {TextStyle::lowerThird, "lowerThird"},
        {TextStyle::title, "title"},
    }};
};

template <>
struct EnumTable<TextAnchor> {
    static constexpr std::array<std::pair<TextAnchor, const char*>, 9> kEntries{{
        {TextAnchor::topLeft, "topLeft"},
        {TextAnchor::top, "top"},
        {TextAnchor::topRight, "topRight"},
        {TextAnchor::left, "left"},
        {TextAnchor::center, "center"},
        {TextAnchor::right, "right"},
        {TextAnchor::bottomLeft, "bottomLeft"},
        {TextAnchor::bottom, "bottom"},
        {TextAnchor::bottomRight, "bottomRight"},
    }};
};

template <>
struct EnumTable<RedactStyle> {
    static constexpr std::array<std::pair<RedactStyle, const char*>, 3> kEntries{{
        {RedactStyle::blur, "blur"},
        {RedactStyle::pixelate, "pixelate"},
        {RedactStyle::block, "block"},
    }};
};

}  // namespace vm::json
