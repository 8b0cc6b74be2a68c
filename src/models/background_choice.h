#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/json_coder.h"

namespace vm {

// What fills the canvas around the video: nothing, a preset gradient, solid colour or
// animated gradient (by identifier), the desktop picture, or an image file (absolute
// path). Identifiers are kept as stored; an unknown one is resolved when drawn.
//
// JSON form: an object with one member named by the kind, whose value is an object with
// the payload under "_0", or an empty object for `none` and `wallpaper`:
// {"gradient":{"_0":"midnight"}}, {"none":{}}. Members with other names are ignored; no
// member naming a kind, or more than one, fails the decoding.
struct BackgroundChoice {
    enum class Kind { none, gradient, solid, animated, wallpaper, image };

    Kind kind = Kind::none;
    // The preset identifier or the image path; empty for `none` and `wallpaper`.
    std::string payload;

    static BackgroundChoice none() { return {Kind::none, {}}; }
    static BackgroundChoice gradient(std::string id) { return {Kind::gradient, std::move(id)}; }
    static BackgroundChoice solid(std::string id) { return {Kind::solid, std::move(id)}; }
    static BackgroundChoice animated(std::string id) { return {Kind::animated, std::move(id)}; }
    static BackgroundChoice wallpaper() { return {Kind::wallpaper, {}}; }
    static BackgroundChoice image(std::string path) { return {Kind::image, std::move(path)}; }

    bool operator==(const BackgroundChoice&) const = default;
};

// Identifiers of the background preset tables, in the order the editor shows them. An
// identifier that is in no table falls back to the table's first row.
inline constexpr std::array<std::string_view, 8> kGradientPresetIds{
    "graphite", "midnight", "aurora", "sunset", "candy", "ocean", "peach", "mist"};
inline constexpr std::array<std::string_view, 6> kSolidPresetIds{"black", "charcoal", "navy",
                                                                 "plum",  "sand",     "white"};
inline constexpr std::array<std::string_view, 4> kAnimatedPresetIds{"nebula", "tropic", "ember",
                                                                    "twilight"};

// The gradient of a new edit's background and webcam scene, and the one drawn when an
// image file or the desktop picture cannot be loaded.
inline constexpr std::string_view kDefaultGradientId = "midnight";

// The row an identifier names: the identifier itself when the table holds it (exact
// match), else the table's first row ("graphite", "black", "nebula").
std::string_view gradientPresetId(std::string_view id);
std::string_view solidPresetId(std::string_view id);
std::string_view animatedPresetId(std::string_view id);

}  // namespace vm

namespace vm::json {

template <>
struct Coder<BackgroundChoice> {
    static BackgroundChoice decode(const Value& value, const std::string& path);
    static Value encode(const BackgroundChoice& choice);
};

}  // namespace vm::json
