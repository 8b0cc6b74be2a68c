#include "models/background_choice.h"

#include <algorithm>
#include <optional>

namespace vm {

namespace {

using Kind = BackgroundChoice::Kind;

constexpr std::array<std::pair<Kind, const char*>, 6> kKindNames{{
    {Kind::none, "none"},
    {Kind::gradient, "gradient"},
    {Kind::solid, "solid"},
    {Kind::animated, "animated"},
    {Kind::wallpaper, "wallpaper"},
    {Kind::image, "image"},
}};

bool hasPayload(Kind kind) {
    return kind != Kind::none && kind != Kind::wallpaper;
}

template <std::size_t N>
std::string_view presetOrFirst(const std::array<std::string_view, N>& ids, std::string_view id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    return it != ids.end() ? *it : ids.front();
}

}  // namespace

std::string_view gradientPresetId(std::string_view id) {
    return presetOrFirst(kGradientPresetIds, id);
}

std::string_view solidPresetId(std::string_view id) {
    return presetOrFirst(kSolidPresetIds, id);
}

std::string_view animatedPresetId(std::string_view id) {
    return presetOrFirst(kAnimatedPresetIds, id);
}

}  // namespace vm

namespace vm::json {

BackgroundChoice Coder<BackgroundChoice>::decode(const Value& value, const std::string& path) {
    if (!value.is_object())
        failDecode(path, "expected an object");
    std::optional<std::pair<Kind, const char*>> found;
    int count = 0;
    // A member that names a kind counts even when it holds null, so {"none":null} is a
    // malformed choice rather than no choice at all.
    for (const auto& entry : kKindNames) {
        if (value.contains(entry.second)) {
            ++count;
            found = entry;
        }
    }
    if (count != 1)
        failDecode(path, "Invalid number of keys found, expected one");
    std::string memberPath = (path.empty() ? "" : path + ".") + found->second;
    ObjectReader payload(value.at(found->second), memberPath);
    if (!hasPayload(found->first))
        return {found->first, {}};
    return {found->first, payload.required<std::string>("_0")};
}

Value Coder<BackgroundChoice>::encode(const BackgroundChoice& choice) {
    Value payload = Value::object();
    if (hasPayload(choice.kind))
        payload["_0"] = choice.payload;
    Value out = Value::object();
    // The table lists the kinds in declaration order.
    out[kKindNames[static_cast<std::size_t>(choice.kind)].second] = std::move(payload);
    return out;
}

}  // namespace vm::json
