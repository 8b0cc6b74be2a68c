#pragma once

// Colours stored as hexadecimal text in the edit document (text, text background and
// solid redaction colours): "#1A2B3C", read leniently, written in upper case.

#include <optional>
#include <string>
#include <string_view>

namespace vm {

// An opaque sRGB colour; components run from 0 to 1.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    // Blanks and tabs around the text are ignored, then one leading "#"; the rest must be
    // exactly six characters that read as a base-16 number (either case; a leading "+",
    // or "-" when the number is zero, is accepted as the integer parser does). Anything
    // else gives no colour.
    static std::optional<RgbColor> fromHex(std::string_view text);

    // "#" and two upper-case hexadecimal digits per component, each component times 255
    // rounded half away from zero. Components outside 0…1 are clamped, a NaN counts as 0.
    std::string hexString() const;

    bool operator==(const RgbColor&) const = default;
};

}  // namespace vm
