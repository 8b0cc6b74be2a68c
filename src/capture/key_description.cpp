#include "capture/key_description.h"

#include <cwctype>

namespace vm {

namespace {

const char* keyName(NamedKey key) {
    switch (key) {
        case NamedKey::returnKey:
            return "return";
        case NamedKey::enter:
            return "enter";
        case NamedKey::tab:
            return "tab";
        case NamedKey::space:
            return "space";
        case NamedKey::escape:
            return "esc";
        case NamedKey::backspace:
            return "delete";
        case NamedKey::forwardDelete:
            return "fwd-del";
        case NamedKey::left:
            return "←";
        case NamedKey::right:
            return "→";
        case NamedKey::down:
            return "↓";
        case NamedKey::up:
            return "↑";
        case NamedKey::pageUp:
            return "pg↑";
        case NamedKey::pageDown:
            return "pg↓";
        case NamedKey::home:
            return "home";
        case NamedKey::end:
            return "end";
    }
    return "";
}

// UTF-8 decoding and encoding of code points, so upper-casing works beyond ASCII
// without depending on the process locale's encoding.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

}  // namespace

std::optional<std::string> describeKey(const KeyPress& key) {
    std::string text;
    if (key.control)
        text += "⌃";
    if (key.alt)
        text += "⌥";
    if (key.shift)
        text += "⇧";
    if (key.super)
        text += "⌘";
    if (key.named)
        return text + keyName(*key.named);
    std::u32string chars = decodeUtf8(key.characters);
    if (chars.empty())
        return std::nullopt;
    for (char32_t cp : chars) {
        if (isControl(cp))
            return std::nullopt;
    }
    for (char32_t cp : chars) {
        appendUtf8(text, static_cast<char32_t>(std::towupper(static_cast<wint_t>(cp))));
    }
    return text;
}

}  // namespace vm
