#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.h"
#include "models/kept_range.h"
#include "models/voiceover_segment.h"

namespace vm {

// How narration is laid onto the edit: a recorded take or an imported file becomes
// segments (source seconds) over the clips that play at normal speed, and new segments
// push older narration aside. Pure functions over values; the narration controller applies
// what they plan (files, the edit, the notice). Any thread.
namespace VoiceoverPlanner {

// Notices of the placement, shown to the user as they stand.
inline constexpr std::string_view kNoSoundArrived =
    "No sound arrived from the microphone — nothing was added";
inline constexpr std::string_view kTooShort = "Too short — nothing was added";
inline constexpr std::string_view kTakeOnlyOverSpedUpClips =
    "Sped-up clips are silent — set the clip to 1× to narrate over it";
inline constexpr std::string_view kNothingRecorded = "Nothing was recorded";
inline constexpr std::string_view kTakePlaced = "Voiceover recorded — press Space to hear it";
inline constexpr std::string_view kTakePlacedPartly =
    "Voiceover recorded — sped-up clips stay silent. Press Space to hear it";
inline constexpr std::string_view kImportOnlyOverSpedUpClips =
    "Sped-up clips are silent — set the clip to 1× to place audio there";

// A section without a file that only sets the recording's own audio to `originalVolume`
// over its span (a fresh id, fileOffset 0, volume 1).
VoiceoverSegment muteSection(double start, double end, double originalVolume);

struct Placement {
    std::vector<VoiceoverSegment> segments;
    double silentSeconds = 0;  // output time of the span over clips at other speeds
};

// Lays `file` (fileLength seconds long) over the output span outputStart ... outputEnd, the
// file position fileOffset playing at outputStart. Each kept clip at speed 1 that the span
// overlaps gets a piece that plays what was heard there (the file position continues
// across cuts); what falls on clips at other speeds is only counted. Pieces shorter than
// 0.01 s are dropped; a piece that continues the previous one in source time and in the
// file (within 0.5 ms) extends it. New pieces get fresh ids, volume 1 and originalVolume.
Placement place(const std::string& file, double fileLength, double outputStart, double outputEnd,
                double fileOffset, double originalVolume, const std::vector<KeptRange>& keptRanges,
                double sourceDuration);

// The narration list after inserting `added`: without the segments named `replacing`, the
// rest carved around the new ones, then the new ones. Unchanged when `added` is empty.
std::vector<VoiceoverSegment> withInserted(const std::vector<VoiceoverSegment>& existing,
                                           const std::vector<VoiceoverSegment>& added,
                                           const std::optional<Uuid>& replacing);

// A finished microphone take, as the recorder hands it back.
struct RecordedTake {
    double firstSampleHostTime = 0;  // host seconds of the take's first sample
    double duration = 0;             // seconds in the file
};

struct TakeRequest {
    std::optional<RecordedTake> take;  // none: nothing usable was written
    std::string file;                  // "voiceover/take-<ID>.m4a"
    std::optional<Uuid> replacing;     // the segment this take re-records
    double outputStart = 0;            // output seconds where playback started
    double outputEnd = 0;              // output seconds where the take was finished
    double playHost = 0;               // host seconds at which playback started
};

struct TakePlan {
    std::vector<VoiceoverSegment> segments;  // to insert (replacing request.replacing); empty: none
    std::string notice;
    bool deleteFile = false;  // the take file is not used
    double playhead = 0;      // output seconds to move to once placed
};

// Where a take goes. The file holds playHost − firstSampleHostTime seconds recorded before
// playback started (countdown, pre-roll), so that much is skipped; a microphone that
// started late moves the start later instead. Re-recording a section that lowered the
// recording's audio keeps that lowering where the new take does not reach.
TakePlan planTake(const TakeRequest& request, const std::vector<VoiceoverSegment>& voiceovers,
                  const std::vector<KeptRange>& keptRanges, double sourceDuration);

struct ImportPlan {
    std::vector<VoiceoverSegment> segments;  // to insert; empty: the copy is not used
    std::string notice;
};

// An imported file (fileLength seconds; `displayName` its name without extension) placed
// from the playhead `at` up to its end or the end of the output, replacing the recording's
// audio beneath it.
ImportPlan planImport(const std::string& file, std::string_view displayName, double fileLength,
                      double at, double outputDuration, const std::vector<KeptRange>& keptRanges,
                      double sourceDuration);

}  // namespace VoiceoverPlanner

}  // namespace vm
