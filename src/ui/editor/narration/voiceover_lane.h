#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "models/voiceover_segment.h"
#include "timeline/clip_map.h"
#include "timeline/timeline_layout.h"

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

// Where the narration lane puts its segments for one width: the conversions between
// points and time, which segments it shows, their lanes (packed like every multi-lane
// track) and their pills, and which pill lies under a point. Segments are in source
// seconds; the lane draws in output seconds through the clip map with
// D = max(output duration, 0.1) for every conversion, while the lane packing uses the
// output duration itself. A segment is shown when its output span exceeds 1 ms; its pill
// is at least 10 points wide and is pushed left to stay inside the lane. Pure values;
// the mapping must outlive the geometry. Main thread.
class VoiceoverLaneGeometry {
  public:
    static constexpr double kMinPillWidth = 10;
    static constexpr double kVisibleOutput = 0.001;

    struct Pill {
        std::size_t index = 0;  // into the segments
        int lane = 0;
        double left = 0;
        double top = 0;
        double width = 0;
        double height = 0;
        double right() const { return left + width; }
    };

    VoiceoverLaneGeometry(const std::vector<VoiceoverSegment>& segments,
                          const TimelineMapping& mapping, double width, double baseTrackHeight);

    double x(double source) const;       // source seconds to points from the left edge
    double px2out(double points) const;  // points to output seconds (positions and distances)
    double srcAt(double points) const;   // points to source seconds, held within 0…D
    double drawDuration() const { return d_; }
    double width() const { return width_; }
    const TimelineLaneLayout& layout() const { return lanes_; }
    double trackHeight() const { return lanes_.trackHeight; }
    bool visible(const VoiceoverSegment& segment) const;
    // The pill of segment `index`; none for one that is not shown.
    std::optional<Pill> pill(std::size_t index) const;
    // The pills of the shown segments in list order.
    const std::vector<Pill>& pills() const { return pills_; }
    // The first segment in list order whose pill spans (px, py) in its lane, both edges
    // included.
    std::optional<std::size_t> hit(double px, double py) const;
    // The playhead's left edge: clamp(time, 0, D) / D × W − 1.25.
    double playheadX(double time) const;

  private:
    const ClipMap& map_;
    double width_ = 0;
    double d_ = 0.1;
    TimelineLaneLayout lanes_;
    std::vector<Pill> pills_;
};

// The lane's one pointer gesture, without widgets. The press decides what it does: within
// `edgeGrab` points of an edge of the selected pill (in its lane; the nearer edge, the
// start on a tie) it trims that edge, on a pill it moves that segment, elsewhere it scrubs.
// Nothing changes while the pointer stays within 3 points of the press horizontally; the
// first step beyond selects the segment and calls onBeginEdit once, and every step writes
// times computed from the segment as it was at the press and the whole translation,
// snapped within 8 points to the playhead, 0, the output end and the other segments'
// edges. A move keeps the source length and the audio with it and stays between the first
// and last kept moments; a start trim keeps the audio where it was (fileOffset follows),
// never reaches before the take's file or source second 0 and stops 0.2 s before the end;
// an end trim stops 0.2 s after the start, at the file's end and at the recording's end. A
// drag that comes back within 3 points puts the segment back as it was, and its release
// still saves. A scrub clears the selection and seeks imprecisely while moving and
// precisely at its release; a click selects the pill under the release and seeks inside
// it, or clears the selection and seeks there.
//
// Plain C++ on the main thread; the lane hands it its current state at every event.
class VoiceoverLaneGesture {
  public:
    struct State {
        const std::vector<VoiceoverSegment>& segments;
        std::optional<Uuid> selectedID;
        const TimelineMapping& mapping;
        double currentTime = 0;  // playhead, output seconds
        double width = 0;        // points
        double baseTrackHeight = 40;
    };
    struct Actions {
        // Writes start, end and fileOffset of the first segment with that identity.
        std::function<void(const Uuid&, double start, double end, double fileOffset)> setTimes;
        std::function<void(const std::optional<Uuid>&)> setSelectedID;
        std::function<void(double time, bool precise)> onSeek;
        std::function<void()> onBeginEdit;
        std::function<void()> onCommit;
    };
    enum class Mode { none, move, resizeStart, resizeEnd, scrub };

    static constexpr double kMinLength = 0.2;       // source seconds a trim leaves
    static constexpr double kClickEndInset = 0.01;  // a click seeks at least this before the end

    explicit VoiceoverLaneGesture(double edgeGrab = 15) : edgeGrab_(edgeGrab) {}

    void press(double x, double y, const State& state);
    void move(double x, const State& state, const Actions& actions);
    void release(double x, double y, const State& state, const Actions& actions);
    // The lane stopped taking input mid-press (a take is starting): an edit already begun is
    // saved as it stands, and the rest of the press changes nothing.
    void abandon(const Actions& actions);

    Mode mode() const { return mode_; }
    bool isActive() const { return mode_ != Mode::none; }

    // The snap targets of a drag of segment `excluded`: the playhead, 0, the output end,
    // then the collapsed start and end of every other shown segment in list order.
    static std::vector<double> snapTargets(const State& state, const VoiceoverLaneGeometry& g,
                                           const std::optional<Uuid>& excluded);

  private:
    void edit(double dx, const State& state, const Actions& actions);
    void beginIfNeeded(const State& state, const Actions& actions);
    void clear();

    double edgeGrab_;
    Mode mode_ = Mode::none;
    double startX_ = 0;
    bool didBegin_ = false;
    std::optional<VoiceoverSegment> snapshot_;
};

}  // namespace vm
