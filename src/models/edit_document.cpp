#include "models/edit_document.h"

#include <algorithm>
#include <cmath>

#include "base/file_io.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

std::string quoted(std::string_view name) {
    return "“" + std::string(name) + "”";
}

Error unreadableEdit(const Error& cause) {
    return Error::make(cause.code, "The saved edit " + quoted(kEditFileName) +
                                       " couldn’t be read: " + cause.message)
        .causedBy(cause);
}

}  // namespace

std::optional<CameraBackdrop> EditDocument::cameraBackdropValue() const {
    return cameraBackdrop ? json::enumFromRaw<CameraBackdrop>(*cameraBackdrop) : std::nullopt;
}

EditDocument EditDocument::decode(const json::ObjectReader& r) {
    return {r.required<bool>("zoomEnabled"),
            r.required<std::vector<ZoomSegment>>("zoomSegments"),
            r.optional<std::vector<KeptRange>>("keptRanges"),
            r.optional<std::string>("musicPath"),
            r.optional<double>("musicVolume"),
            r.optional<std::vector<LayoutSegment>>("layoutSegments"),
            r.optional<double>("sceneTransition"),
            r.optional<std::vector<TextSegment>>("textSegments"),
            r.optional<std::vector<BlurRegion>>("blurRegions"),
            r.optional<std::string>("cameraBackdrop"),
            r.optional<std::string>("cameraScene"),
            r.optional<StyleDocument>("style"),
            r.optional<std::vector<VoiceoverSegment>>("voiceovers")};
}

void EditDocument::encode(json::ObjectWriter& w) const {
    w.set("zoomEnabled", zoomEnabled);
    w.set("zoomSegments", zoomSegments);
    w.set("keptRanges", keptRanges);
    w.set("musicPath", musicPath);
    w.set("musicVolume", musicVolume);
    w.set("layoutSegments", layoutSegments);
    w.set("sceneTransition", sceneTransition);
    w.set("textSegments", textSegments);
    w.set("blurRegions", blurRegions);
    w.set("cameraBackdrop", cameraBackdrop);
    w.set("cameraScene", cameraScene);
    w.set("style", style);
    w.set("voiceovers", voiceovers);
}

std::vector<KeptRange> clampedKeptRanges(std::vector<KeptRange> ranges, double duration) {
    if (!(duration > 0) || !std::isfinite(duration))
        return ranges;
    // A range far outside the recording would have the export read frames that are not
    // there for as long as it claims.
    std::erase_if(ranges, [duration](KeptRange& range) {
        range.start = std::clamp(range.start, 0.0, duration);
        range.end = std::clamp(range.end, 0.0, duration);
        return !(range.end > range.start);
    });
    return ranges;
}

Result<std::optional<EditDocument>> readEditDocument(const fs::path& recordingFolder,
                                                     std::optional<double> recordingDuration) {
    const fs::path file = recordingFolder / kEditFileName;
    std::error_code ec;
    // A link that leads nowhere still counts as a file that cannot be read, never as a
    // recording without an edit.
    bool present = fs::exists(fs::symlink_status(file, ec));
    if (ec && ec != std::errc::no_such_file_or_directory)
        return unreadableEdit(Error::make(kFileReadErrorCode, ec.message() + "."));
    if (!present)
        return std::optional<EditDocument>();
    auto text = readFile(file);
    if (!text)
        return unreadableEdit(text.error());
    auto document = json::decodeDocument<EditDocument>(*text);
    if (!document)
        return unreadableEdit(document.error());
    if (recordingDuration && document->keptRanges)
        document->keptRanges =
            clampedKeptRanges(std::move(*document->keptRanges), *recordingDuration);
    return std::optional<EditDocument>(std::move(*document));
}

Result<void> preserveUnreadableEdit(const fs::path& recordingFolder) {
    const fs::path file = recordingFolder / kEditFileName;
    const fs::path backup = recordingFolder / kEditBackupFileName;
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found)
        return {};
    // The first damaged file is the one worth keeping: later ones were written after it.
    if (fs::exists(fs::symlink_status(backup, ec)))
        return {};
    auto text = readFile(file);
    if (!text) {
        return Error::make(text.error().code, "The damaged edit " + quoted(kEditFileName) +
                                                  " couldn’t be kept: " + text.error().message)
            .causedBy(text.error());
    }
    if (json::decodeDocument<EditDocument>(*text))
        return {};
    return writeFileAtomically(backup, *text);
}

Result<void> writeEditDocument(const fs::path& recordingFolder, const EditDocument& document) {
    auto text = json::encodeDocument(document);
    if (!text)
        return text.error();
    if (auto kept = preserveUnreadableEdit(recordingFolder); !kept)
        return kept;
    return writeFileAtomically(recordingFolder / kEditFileName, *text);
}

}  // namespace vm
