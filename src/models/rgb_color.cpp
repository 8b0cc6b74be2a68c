#include "models/rgb_color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/hex.h"
#include "models/unicode_text.h"

namespace vm {

namespace {

// Reads a whole text as an unsigned base-16 number: an optional sign, then at least one
// digit; a minus sign only when the value is zero.
std::optional<std::uint32_t> parseUnsignedHex(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

int component(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

std::optional<RgbColor> RgbColor::fromHex(std::string_view text) {
    text = trimmed(text, TrimSet::horizontalSpace);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    // Any character outside ASCII fails the number below, so counting bytes here gives
    // the same answer as counting the characters a reader sees.
    if (text.size() != 6)
        return std::nullopt;
    auto number = parseUnsignedHex(text);
    if (!number)
        return std::nullopt;
    return RgbColor{((*number >> 16) & 0xFF) / 255.0, ((*number >> 8) & 0xFF) / 255.0,
                    (*number & 0xFF) / 255.0};
}

std::string RgbColor::hexString() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(red), component(green),
                  component(blue));
    return text;
}

}  // namespace vm
