#pragma once

#include <QImage>

#include <span>
#include <string_view>
#include <vector>

#include "render/color.h"

namespace vm {

// The constant background tables. Each table is made once, on first use, thread-safely, and
// never changes; `preset(id)` gives the first row with that identifier, or the table's first
// row for an identifier it does not hold. Images have the size asked for, in the colour
// format of the imaging layer, drawn with the canvas's lower-left origin in mind.

// A soft coloured disc of a mesh gradient: centre (x, y) as fractions of the width and
// height, y measured upwards; radius as a fraction of the longer side.
struct MeshBlob {
    Rgb color;
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct GradientPreset {
    std::string_view id;
    std::string_view name;
    std::vector<Rgb> colors;  // with a mesh, the first is the base fill
    bool vertical = true;
    std::vector<MeshBlob> mesh;

    static std::span<const GradientPreset> presets();
    static const GradientPreset& preset(std::string_view id);

    // The gradient at width × height pixels: the base colour with each blob painted over it
    // (opaque at its centre, transparent at its radius), or without a mesh a linear gradient
    // through the colours from the top-left corner down (vertical) or to the bottom-right.
    // Sides below 1 give a null image.
    QImage makeImage(int width, int height) const;

    // The blobs' colours when the mesh has more than one blob, else `colors`.
    std::vector<Rgb> swatchColors() const;
};

struct SolidPreset {
    std::string_view id;
    std::string_view name;
    Rgb color;

    static std::span<const SolidPreset> presets();
    static const SolidPreset& preset(std::string_view id);
};

// A slowly turning two-hue gradient.
struct AnimatedPreset {
    std::string_view id;
    std::string_view name;
    double hueA = 0;
    double hueB = 0;
    double sat = 0;
    double bri = 0;
    double speed = 1;

    static std::span<const AnimatedPreset> presets();
    static const AnimatedPreset& preset(std::string_view id);

    // The gradient at `time` seconds: its axis turns at 0.12 × speed radians per second
    // through the canvas centre and both hues drift by 0.02 × speed turns per second; the
    // colours blend along the axis with a smooth (ease in and out) ramp.
    QImage image(double time, int width, int height) const;

    // A hue (wrapped into 0 … 1), saturation and brightness as an sRGB colour.
    static Rgb color(double hue, double sat, double bri);
};

}  // namespace vm
