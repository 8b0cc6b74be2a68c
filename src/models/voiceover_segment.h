#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_coder.h"
#include "base/uuid.h"

namespace vm {

// The folder inside a recording folder that holds narration takes and imported narration.
inline constexpr std::string_view kVoiceoverFolderName = "voiceover";

// One span of the recording (source seconds) over which narration plays, or over which
// the recording's own audio is only lowered or muted. A plain value, compared member by
// member.
struct VoiceoverSegment {
    Uuid id;
    double start = 0;
    double end = 0;
    // The audio file relative to the recording folder, "voiceover/<name>"; absent for a
    // mute section.
    std::optional<std::string> file;
    // Seconds into the file that play at `start`; negative when the file begins later.
    double fileOffset = 0;
    std::optional<double> fileDuration;
    // Gain of the narration, 1 for unchanged.
    double volume = 1;
    // Level of the recording's own audio over the span: 0 muted, 1 unchanged.
    double originalVolume = 0;

    static VoiceoverSegment decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const VoiceoverSegment&) const = default;
};

// Where the segment's audio file lies in `recordingFolder`: recordingFolder/voiceover/<name>.
// Gives nullopt when the segment has no file, and also when its `file` is anything but
// "voiceover/" followed by one plain file name: an absolute path, "..", ".", an empty
// name, a deeper path or a NUL character would reach outside the narration folder, so
// such a segment counts as one whose file is missing. So does one whose file, or the
// narration folder, is a symbolic link leading anywhere but into the recording's own
// narration folder. Reads the links on the way; opens nothing.
std::optional<std::filesystem::path> voiceoverFilePath(const std::filesystem::path& recordingFolder,
                                                       const VoiceoverSegment& segment);

}  // namespace vm
