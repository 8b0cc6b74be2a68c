#pragma once

// The update server's manifest and version comparison. Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// The JSON object at "/api/appcast": `version` and `url` are required strings, `date` an
// optional string and `notes` an optional array of strings; other members are ignored.
struct UpdateManifest {
    std::string version;
    std::string url;
    std::optional<std::string> date;
    std::optional<std::vector<std::string>> notes;
};

// The manifest in `text`; nothing when it is no JSON object (or nests deeper than the
// document coder allows), a required member is missing or a member has the wrong type (an
// optional member that is null counts as absent).
std::optional<UpdateManifest> parseUpdateManifest(std::string_view text);

// Whether version `a` is later than `b`: both split at "." (empty parts dropped), each
// part read as a decimal integer with an optional sign (anything else counts as 0), the
// lists compared position by position with missing positions as 0. So 1.2 equals 1.2.0,
// 1.10 is newer than 1.9 and "2-beta" reads as 0.
bool isNewerVersion(std::string_view a, std::string_view b);

}  // namespace vm
