#include "timeline/voiceover_placement.h"

#include <algorithm>
#include <cmath>

#include "timeline/clip_map.h"
#include "timeline/voiceover_planner.h"

namespace vm {

namespace VoiceoverPlanner {

namespace {

constexpr double kShortestPiece = 0.01;
constexpr double kJoin = 0.0005;
constexpr double kUnlowered = 0.999;
constexpr double kShortestTake = 0.25;
constexpr double kShortestReplacement = 0.1;
constexpr double kNoticeableSilence = 0.05;

}  // namespace

VoiceoverSegment muteSection(double start, double end, double originalVolume) {
    VoiceoverSegment mute;
    mute.id = Uuid::random();
    mute.start = start;
    mute.end = end;
    mute.volume = 1;
    mute.originalVolume = originalVolume;
    return mute;
}

Placement place(const std::string& file, double fileLength, double outputStart, double outputEnd,
                double fileOffset, double originalVolume, const std::vector<KeptRange>& keptRanges,
                double sourceDuration) {
    Placement placement;
    ClipMap map(keptRanges, sourceDuration);
    for (std::size_t i = 0; i < map.ranges().size(); ++i) {
        const KeptRange& clip = map.ranges()[i];
        const double clipOutput = map.offsets()[i];
        const double speed = clip.effectiveSpeed();
        const double clipOutputEnd = clipOutput + clip.length() / speed;
        const double from = std::max(clipOutput, outputStart);
        const double to = std::min(outputEnd, clipOutputEnd);
        if (!(to > from))
            continue;
        if (speed != 1) {
            placement.silentSeconds += to - from;
            continue;
        }
        double start = from - clipOutput + clip.start;
        const double limit = to - clipOutput + clip.start;
        const double position = from - outputStart + fileOffset;
        const double offset = std::max(0.0, position);
        if (position < 0)
            start -= position;
        const double end = std::min(limit, start + fileLength - offset);
        if (!(end - start >= kShortestPiece))
            continue;
        auto& pieces = placement.segments;
        if (!pieces.empty()) {
            VoiceoverSegment& previous = pieces.back();
            double previousFileEnd =
                std::max(0.0, previous.end - previous.start) + previous.fileOffset;
            if (std::fabs(previous.end - start) <= kJoin &&
                std::fabs(previousFileEnd - offset) <= kJoin) {
                previous.end = end;
                continue;
            }
        }
        VoiceoverSegment piece;
        piece.id = Uuid::random();
        piece.start = start;
        piece.end = end;
        piece.file = file;
        piece.fileOffset = offset;
        piece.fileDuration = fileLength;
        piece.volume = 1;
        piece.originalVolume = originalVolume;
        pieces.push_back(std::move(piece));
    }
    return placement;
}

std::vector<VoiceoverSegment> withInserted(const std::vector<VoiceoverSegment>& existing,
                                           const std::vector<VoiceoverSegment>& added,
                                           const std::optional<Uuid>& replacing) {
    if (added.empty())
        return existing;
    std::vector<VoiceoverSegment> kept;
    for (const auto& segment : existing) {
        if (!replacing || segment.id != *replacing)
            kept.push_back(segment);
    }
    auto result = carve(kept, added);
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

TakePlan planTake(const TakeRequest& request, const std::vector<VoiceoverSegment>& voiceovers,
                  const std::vector<KeptRange>& keptRanges, double sourceDuration) {
    TakePlan plan;
    if (!request.take) {
        plan.notice = kNoSoundArrived;
        return plan;
    }
    const double shortest = request.replacing ? kShortestReplacement : kShortestTake;
    if (request.outputEnd - request.outputStart < shortest) {
        plan.notice = kTooShort;
        plan.deleteFile = true;
        return plan;
    }
    // Seconds of the file recorded before playback started.
    const double lead = request.playHost - request.take->firstSampleHostTime;
    double outputStart = request.outputStart;
    if (lead < 0)
        outputStart -= lead;
    const VoiceoverSegment* replaced = nullptr;
    for (const auto& segment : voiceovers) {
        if (request.replacing && segment.id == *request.replacing) {
            replaced = &segment;
            break;
        }
    }
    const double level = replaced ? replaced->originalVolume : 0;
    Placement placement;
    if (request.outputEnd > outputStart) {
        placement = place(request.file, request.take->duration, outputStart, request.outputEnd,
                          std::max(0.0, lead), level, keptRanges, sourceDuration);
    }
    if (placement.segments.empty()) {
        plan.deleteFile = true;
        plan.notice = placement.silentSeconds > 0 ? kTakeOnlyOverSpedUpClips : kNothingRecorded;
        return plan;
    }
    plan.segments = placement.segments;
    double replacedLevel = replaced && !std::isnan(replaced->originalVolume)
                               ? std::clamp(replaced->originalVolume, 0.0, 1.0)
                               : 0.0;
    if (replaced && replacedLevel < kUnlowered) {
        // What the new take does not cover keeps the level the old section gave it.
        VoiceoverSegment mute =
            muteSection(replaced->start, replaced->end, replaced->originalVolume);
        auto remnants = carve({mute}, placement.segments);
        plan.segments.insert(plan.segments.end(), remnants.begin(), remnants.end());
    }
    plan.notice = placement.silentSeconds > kNoticeableSilence ? kTakePlacedPartly : kTakePlaced;
    plan.playhead = outputStart;
    return plan;
}

ImportPlan planImport(const std::string& file, std::string_view displayName, double fileLength,
                      double at, double outputDuration, const std::vector<KeptRange>& keptRanges,
                      double sourceDuration) {
    ImportPlan plan;
    const double end = std::min(at + fileLength, outputDuration);
    Placement placement;
    if (end > at)
        placement = place(file, fileLength, at, end, 0, 0, keptRanges, sourceDuration);
    if (placement.segments.empty()) {
        plan.notice = kImportOnlyOverSpedUpClips;
        return plan;
    }
    plan.segments = std::move(placement.segments);
    plan.notice = "Placed “" + std::string(displayName) + "”" +
                  (placement.silentSeconds > kNoticeableSilence
                       ? " — the part over sped-up clips stays silent"
                       : " at the playhead");
    return plan;
}

}  // namespace VoiceoverPlanner

}  // namespace vm
