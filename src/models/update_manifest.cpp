#include "models/update_manifest.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

#include "base/json_coder.h"

namespace vm {

namespace {

// A manifest member that may be absent or null; any other type than T fails the manifest.
template <typename T>
bool readOptional(const nlohmann::json& object, const char* key, std::optional<T>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    try {
        out = it->get<T>();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

std::vector<int64_t> versionParts(std::string_view text) {
    std::vector<int64_t> parts;
    while (!text.empty()) {
        const auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        if (part.empty())
            continue;
        // An optional sign, then digits only; "+" is allowed, as by Swift's Int(String).
        std::string_view digits = part;
        if (digits.front() == '+')
            digits.remove_prefix(1);
        int64_t value = 0;
        const bool plusSign = digits.size() != part.size();
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const bool whole = result.ec == std::errc() && result.ptr == digits.data() + digits.size();
        const bool signedTwice = plusSign && !digits.empty() && digits.front() == '-';
        parts.push_back(whole && !digits.empty() && !signedTwice ? value : 0);
    }
    return parts;
}

}  // namespace

std::optional<UpdateManifest> parseUpdateManifest(std::string_view text) {
    // Through the document coder's parser, which refuses nesting past its limit at once: the
    // manifest comes from the network.
    nlohmann::json document;
    try {
        document = json::parse(text);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    const auto version = document.find("version");
    const auto url = document.find("url");
    if (version == document.end() || !version->is_string() || url == document.end() ||
        !url->is_string()) {
        return std::nullopt;
    }
    UpdateManifest manifest{version->get<std::string>(), url->get<std::string>(), {}, {}};
    if (!readOptional(document, "date", manifest.date) ||
        !readOptional(document, "notes", manifest.notes)) {
        return std::nullopt;
    }
    return manifest;
}

bool isNewerVersion(std::string_view a, std::string_view b) {
    const std::vector<int64_t> left = versionParts(a);
    const std::vector<int64_t> right = versionParts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int64_t x = i < left.size() ? left[i] : 0;
        const int64_t y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

}  // namespace vm
