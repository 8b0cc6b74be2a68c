#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_coder.h"
#include "models/edit_segments.h"
#include "models/kept_range.h"
#include "models/looks.h"
#include "models/style_document.h"
#include "models/voiceover_segment.h"

namespace vm {

// The file in a recording folder that holds its whole saved edit.
inline constexpr std::string_view kEditFileName = "edit.json";
// Where an "edit.json" that cannot be read is kept before a new one replaces it.
inline constexpr std::string_view kEditBackupFileName = "edit.json.bak";

// The saved edit of one recording: everything the editor stores, all times in source
// seconds. A plain value, compared member by member. `zoomEnabled` and `zoomSegments` are
// required in the file; every other member is left out when absent, and an absent member
// means the editor's default (an absent `keptRanges` is one clip over the whole
// recording, while a present empty list stays empty).
struct EditDocument {
    bool zoomEnabled = true;
    std::vector<ZoomSegment> zoomSegments;
    std::optional<std::vector<KeptRange>> keptRanges;
    // Absolute path of the background music file.
    std::optional<std::string> musicPath;
    // Level of the background music, 0...1.
    std::optional<double> musicVolume;
    std::optional<std::vector<LayoutSegment>> layoutSegments;
    // Length in seconds of the blend from one scene to the next.
    std::optional<double> sceneTransition;
    std::optional<std::vector<TextSegment>> textSegments;
    std::optional<std::vector<BlurRegion>> blurRegions;
    // A CameraBackdrop raw value, kept as text: read it through cameraBackdropValue().
    std::optional<std::string> cameraBackdrop;
    // Gradient preset identifier of the webcam scene, stored unchecked.
    std::optional<std::string> cameraScene;
    std::optional<StyleDocument> style;
    std::optional<std::vector<VoiceoverSegment>> voiceovers;

    // The backdrop when `cameraBackdrop` is exactly one of its raw values; otherwise
    // nullopt and the editor keeps its default.
    std::optional<CameraBackdrop> cameraBackdropValue() const;

    static EditDocument decode(const json::ObjectReader& reader);
    void encode(json::ObjectWriter& writer) const;
    bool operator==(const EditDocument&) const = default;
};

// Reads "edit.json" in `recordingFolder`. Gives nullopt when the folder holds no such
// file, the document when it decodes, and an error naming the fault when the file exists
// but cannot be read or decoded (one fault anywhere fails the whole document). With the
// recording's length in seconds (`recordingDuration`, when it is a positive number), the
// kept ranges come back clamped to 0...recordingDuration and a range left with nothing of
// the recording is dropped (see clampedKeptRanges); the file keeps what it holds. Changes
// nothing on disk. Any thread; no shared state.
Result<std::optional<EditDocument>> readEditDocument(
    const std::filesystem::path& recordingFolder,
    std::optional<double> recordingDuration = std::nullopt);

// The ranges within 0...duration: each range's start and end clamped there, those left
// empty (or not numbers) dropped, the order kept. A duration that is not a positive
// number leaves the ranges as they are.
std::vector<KeptRange> clampedKeptRanges(std::vector<KeptRange> ranges, double duration);

// Keeps a copy of an "edit.json" that cannot be read or decoded as "edit.json.bak" in the
// same folder, so that saving a new edit over a damaged one never loses it (nor, through
// it, the narration takes it names). Does nothing when there is no "edit.json", when it
// decodes, or when an "edit.json.bak" already exists: the first damaged file is kept and
// never overwritten. Fails when a damaged file cannot be copied (its bytes cannot be read
// or the copy cannot be written); the editor calls it after a failed read.
Result<void> preserveUnreadableEdit(const std::filesystem::path& recordingFolder);

// Replaces "edit.json" in `recordingFolder` with the encoded document, atomically, so a
// failed or interrupted write leaves the previous file whole. A damaged previous file is
// first kept aside by preserveUnreadableEdit; when that fails, or the document holds a
// number that is not finite, nothing is written and the error is returned.
Result<void> writeEditDocument(const std::filesystem::path& recordingFolder,
                               const EditDocument& document);

}  // namespace vm
