#include "models/unicode_text.h"

#include <cstdint>
#include <optional>

namespace vm {

namespace {

bool isHorizontalSpace(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool belongs(char32_t c, TrimSet set) {
    return isHorizontalSpace(c) || (set == TrimSet::whitespaceAndLineBreaks && isLineBreak(c));
}

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// Decodes the character starting at `at`; nothing for bytes that are no valid UTF-8.
std::optional<CodePoint> decodeAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    std::uint8_t lead = byte(0);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    if (length == 1)
        return CodePoint{lead, 1};
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Only the shortest form of a character is UTF-8 (a longer one could smuggle "/" or a
    // quote past a byte-wise check), and surrogates and values past U+10FFFF are no characters.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kShortest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return std::nullopt;
    return CodePoint{value, length};
}

// The start of the last character: UTF-8 continuation bytes are 10xxxxxx.
std::size_t lastCharacterStart(std::string_view text) {
    std::size_t at = text.size() - 1;
    while (at > 0 && text.size() - at < 4 && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

}  // namespace

std::string_view trimmed(std::string_view text, TrimSet set) {
    while (!text.empty()) {
        auto first = decodeAt(text, 0);
        if (!first || !belongs(first->value, set))
            break;
        text.remove_prefix(first->length);
    }
    while (!text.empty()) {
        std::size_t start = lastCharacterStart(text);
        auto last = decodeAt(text, start);
        if (!last || start + last->length != text.size() || !belongs(last->value, set))
            break;
        text.remove_suffix(last->length);
    }
    return text;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto character = decodeAt(text, at);
        out.push_back(character ? character->value : U'\uFFFD');
        at += character ? character->length : 1;
    }
    return out;
}

}  // namespace vm
