#pragma once

// The look enumerations that the style and edit documents store as plain texts. A stored
// text is matched exactly, case and all, when the document is applied: use
// json::enumFromRaw<E>(text), which gives nullopt for any other text so the setting keeps
// its default. Each table lists the cases in the order the editor's pickers show them.

#include <array>
#include <utility>

#include "base/json_coder.h"

namespace vm {

// The shape of the output canvas.
enum class CanvasAspect {
    automatic,  // the source's own ratio; stored as "Auto"
    wide,
    vertical,
    square,
    classic,
};

// The corner of the video that holds the webcam bubble.
enum class PiPPosition { bottomRight, bottomLeft, topRight, topLeft };

// The window-chrome bar drawn above the video.
enum class WindowFrameStyle { none, light, dark, browser };

// What replaces the room behind the person in the webcam picture.
enum class CameraBackdrop { none, blur, scene };

// The outline of the webcam bubble.
enum class CameraShape { circle, squircle, organic, pebble, rounded };

// The rim style of the webcam bubble.
enum class CameraBorder { none, white, aurora, sunset, ocean, mint, ember, candy };

}  // namespace vm

namespace vm::json {

template <>
struct EnumTable<CanvasAspect> {
    static constexpr std::array<std::pair<CanvasAspect, const char*>, 5> kEntries{{
        {CanvasAspect::automatic, "Auto"},
        {CanvasAspect::wide, "16:9"},
        {CanvasAspect::vertical, "9:16"},
        {CanvasAspect::square, "1:1"},
        {CanvasAspect::classic, "4:3"},
    }};
};

template <>
struct EnumTable<PiPPosition> {
    static constexpr std::array<std::pair<PiPPosition, const char*>, 4> kEntries{{
        {PiPPosition::bottomRight, "Bottom Right"},
        {PiPPosition::bottomLeft, "Bottom Left"},
        {PiPPosition::topRight, "Top Right"},
        {PiPPosition::topLeft, "Top Left"},
    }};
};

template <>
struct EnumTable<WindowFrameStyle> {
    static constexpr std::array<std::pair<WindowFrameStyle, const char*>, 4> kEntries{{
        {WindowFrameStyle::none, "None"},
        {WindowFrameStyle::light, "Light"},
        {WindowFrameStyle::dark, "Dark"},
        {WindowFrameStyle::browser, "Browser"},
    }};
};

template <>
struct EnumTable<CameraBackdrop> {
    static constexpr std::array<std::pair<CameraBackdrop, const char*>, 3> kEntries{{
        {CameraBackdrop::none, "none"},
        {CameraBackdrop::blur, "blur"},
        {CameraBackdrop::scene, "scene"},
    }};
};

template <>
struct EnumTable<CameraShape> {
    static constexpr std::array<std::pair<CameraShape, const char*>, 5> kEntries{{
        {CameraShape::circle, "circle"},
        {CameraShape::squircle, "squircle"},
        {CameraShape::organic, "organic"},
        {CameraShape::pebble, "pebble"},
        {CameraShape::rounded, "rounded"},
    }};
};

template <>
struct EnumTable<CameraBorder> {
    static constexpr std::array<std::pair<CameraBorder, const char*>, 8> kEntries{{
        {CameraBorder::none, "none"},
        {CameraBorder::white, "white"},
        {CameraBorder::aurora, "aurora"},
        {CameraBorder::sunset, "sunset"},
        {CameraBorder::ocean, "ocean"},
        {CameraBorder::mint, "mint"},
        {CameraBorder::ember, "ember"},
        {CameraBorder::candy, "candy"},
    }};
};

}  // namespace vm::json
