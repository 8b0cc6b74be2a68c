#include "models/voiceover_segment.h"

namespace vm {

VoiceoverSegment VoiceoverSegment::decode(const json::ObjectReader& r) {
    return {r.required<Uuid>("id"),           r.required<double>("start"),
            r.required<double>("end"),        r.optional<std::string>("file"),
            r.required<double>("fileOffset"), r.optional<double>("fileDuration"),
            r.required<double>("volume"),     r.required<double>("originalVolume")};
}

void VoiceoverSegment::encode(json::ObjectWriter& w) const {
    w.set("id", id);
    w.set("start", start);
    w.set("end", end);
    w.set("file", file);
    w.set("fileOffset", fileOffset);
    w.set("fileDuration", fileDuration);
    w.set("volume", volume);
    w.set("originalVolume", originalVolume);
}

std::optional<std::filesystem::path> voiceoverFilePath(const std::filesystem::path& recordingFolder,
                                                       const VoiceoverSegment& segment) {
    if (!segment.file)
        return std::nullopt;
    std::string_view file = *segment.file;
    std::string prefix = std::string(kVoiceoverFolderName) + "/";
    if (!file.starts_with(prefix))
        return std::nullopt;
    std::string_view name = file.substr(prefix.size());
    // The segment's text comes from a file the user may have edited by hand; only a plain
    // name inside the narration folder is followed, never a path out of it.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::filesystem::path path = recordingFolder / kVoiceoverFolderName / std::string(name);
    // The same holds for where a link leads (the file, or the narration folder itself).
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = fs::canonical(path, ec);
    if (ec) {
        // A missing file is the caller's to report; a link that leads nowhere yet could
        // lead anywhere later.
        if (fs::is_symlink(fs::symlink_status(path, ec)))
            return std::nullopt;
        target = fs::weakly_canonical(path, ec);
    }
    std::error_code folderError;
    const fs::path narration =
        fs::weakly_canonical(recordingFolder, folderError) / kVoiceoverFolderName;
    if (ec || folderError || target.parent_path() != narration)
        return std::nullopt;
    return path;
}

}  // namespace vm
