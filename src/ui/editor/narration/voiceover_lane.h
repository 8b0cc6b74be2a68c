#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "models/voiceover_segment.h"
#include "timeline/clip_map.h"
#include "ui/editor/timeline/pill_track.h"

namespace vm {

// What a narration segment is drawn as: a mute section (no file; it silences, lowers or
// leaves the recording's own audio), a take whose file has gone from the recording folder,
// or a take that can be played. Decided in that order.
enum class VoiceoverKind { take, mute, missing };
VoiceoverKind voiceoverKind(const VoiceoverSegment& segment,
                            const std::set<std::string>& missingFiles);

// The take being recorded, drawn on the lane while the microphone runs: from where it
// began to the playhead (output seconds), and the microphone's level 0 … 1.
struct LiveTakeOverlay {
    double start = 0;
    double end = 0;
    float level = 0;
    bool operator==(const LiveTakeOverlay&) const = default;
};

// The rules a narration edit on the lane keeps, in source and output seconds.
namespace VoiceoverTrackEdit {

struct Bounds {
    double lo = 0;
    double hi = 0;
};

// Where a moved segment must lie: from the first kept moment (never before 0) to the
// last kept moment, or to the source duration when that is above 0 and earlier.
Bounds moveBounds(const ClipMap& map, double sourceDuration);
// The candidate nearest to `time` among those that are finite and strictly closer than
// `within`; the earliest in the list wins a tie. None when no candidate qualifies.
std::optional<double> nearest(double time, const std::vector<double>& candidates, double within);
// The source time of a start edge dropped at output time `output`: like
// ClipMap::sourceTime, except that a time on the junction of two clips (or less than a
// microsecond before it) belongs to the later clip, so a start dropped on a cut begins
// where the next clip begins.
double sourceStart(double output, const ClipMap& map);

}  // namespace VoiceoverTrackEdit

// The narration lane's kind of pill track: one-lane height `baseTrackHeight`, trims that
// leave 0.2 s, a segment shown when its output span exceeds 1 ms, pills pushed left to
// stay inside the lane, and the nearer edge of the selected pill trimmed.
PillTrackParams voiceoverLaneParams(double baseTrackHeight = 40, double edgeGrab = 15);

// Where the narration lane puts its segments for one width: packed like every multi-lane
// track (the packing uses the output duration itself), each pill at least 10 points wide
// and pushed left to stay inside the lane.
class VoiceoverLaneGeometry : public PillTrackGeometry<VoiceoverSegment> {
  public:
    static constexpr double kVisibleOutput = 0.001;

    VoiceoverLaneGeometry(const std::vector<VoiceoverSegment>& segments,
                          const TimelineMapping& mapping, double width, double baseTrackHeight)
        : PillTrackGeometry(segments, mapping, width, voiceoverLaneParams(baseTrackHeight)) {}
};

// The narration lane's rules for the pill-track gesture. Every step writes times computed
// from the segment as it was at the press and the whole translation, snapped within 8
// points to the playhead, 0, the output end and the other segments' edges. A move keeps
// the source length and the audio with it and stays between the first and last kept
// moments (a move that would hide the whole segment in a cut is refused); a start trim
// keeps the audio where it was (fileOffset follows), never reaches before the take's file
// or source second 0 and stops 0.2 s before the end; an end trim stops 0.2 s after the
// start, at the file's end and at the recording's end. A click seeks inside the segment,
// at least 0.01 s before its end. Plain C++ on the main thread.
class VoiceoverLaneGesture : public PillTrackGesture<VoiceoverSegment> {
  public:
    static constexpr double kMinLength = 0.2;       // source seconds a trim leaves
    static constexpr double kClickEndInset = 0.01;  // a click seeks at least this before the end

    explicit VoiceoverLaneGesture(double baseTrackHeight = 40, double edgeGrab = 15)
        : PillTrackGesture(voiceoverLaneParams(baseTrackHeight, edgeGrab)) {}

    // The snap targets of a drag of segment `excluded`: the playhead, 0, the output end,
    // then the collapsed start and end of every other shown segment in list order.
    static std::vector<double> snapTargets(const State& state, const Geometry& g,
                                           const std::optional<Uuid>& excluded);

  protected:
    std::optional<VoiceoverSegment> place(const VoiceoverSegment& from, Mode mode, double dx,
                                          const Geometry& g, const State& state) const override;
    double clickSource(const VoiceoverSegment& segment, double t) const override;
};

}  // namespace vm
