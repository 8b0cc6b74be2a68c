#pragma once

#include <optional>
#include <string>

#include "base/json_coder.h"
#include "models/background_choice.h"
#include "models/looks.h"

namespace vm {

// The webcam bubble's outline and rim: the settings the style document's camera members
// decide together.
struct CameraBubbleStyle {
    CameraShape shape = CameraShape::organic;
    CameraBorder border = CameraBorder::aurora;
    // Rim width in pixels of a 1920-pixel-wide canvas.
    double borderWidth = 5;

    bool operator==(const CameraBubbleStyle&) const = default;
};

// The saved look of an edit, the member `style` of the edit document. Every member is
// optional: an absent one leaves its setting as it was when the document is applied.
//
// The five enumerations are kept as the stored texts, since a text that is no raw value
// is ignored when applied rather than failing the document: read them through the
// *Value() accessors. `cameraCircle` is the older form of the bubble's outline; it is
// read only through applyCameraStyle and written by setCameraStyle.
struct StyleDocument {
    std::optional<BackgroundChoice> background;
    std::optional<double> backgroundBlur;
    std::optional<double> paddingFraction;
    std::optional<double> cornerRadius;
    std::optional<bool> shadow;
    std::optional<std::string> windowFrame;
    std::optional<std::string> aspect;
    std::optional<double> zoomMaxZoom;
    std::optional<double> cursorSize;
    std::optional<double> cursorSmoothing;
    std::optional<bool> hideCursor;
    std::optional<bool> clickRipples;
    std::optional<bool> cursorHalo;
    std::optional<bool> clickSound;
    std::optional<bool> cursorSpotlight;
    std::optional<double> spotlightDim;
    std::optional<bool> showKeystrokes;
    std::optional<bool> cameraEnabled;
    std::optional<std::string> cameraPosition;
    std::optional<double> cameraSize;
    std::optional<bool> cameraCircle;
    std::optional<bool> cameraShadow;
    std::optional<std::string> cameraShape;
    std::optional<std::string> cameraBorder;
    std::optional<double> cameraBorderWidth;

    // The stored text as its enumeration; nullopt when absent or not exactly a raw value,
    // in which case the setting keeps its value.
    std::optional<WindowFrameStyle> windowFrameValue() const;
    std::optional<CanvasAspect> aspectValue() const;
    std::optional<PiPPosition> cameraPositionValue() const;

    // The webcam bubble after applying this document over `current`: a known `cameraShape`
    // sets the shape; otherwise a present `cameraCircle` gives a circle (true) or a
    // rounded square (false) with a white rim 2 wide. A known `cameraBorder` and a present
    // `cameraBorderWidth` are applied after that, so they win.
    CameraBubbleStyle applyCameraStyle(CameraBubbleStyle current) const;
    // Stores the bubble's shape, rim and width, with `cameraCircle` true exactly for a
    // circle, so that readers of the older form see the same outline.
    void setCameraStyle(const CameraBubbleStyle& bubble);

    static StyleDocument decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const StyleDocument&) const = default;
};

}  // namespace vm
