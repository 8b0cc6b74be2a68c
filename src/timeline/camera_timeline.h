#pragma once

#include <optional>
#include <vector>

#include "models/edit_segments.h"
#include "models/events_file.h"
#include "models/kept_range.h"
#include "timeline/camera_motion.h"
#include "timeline/zoom_settings.h"

namespace vm {

// One camera: how far the picture is zoomed and where the visible window's centre lies, in
// video pixels (origin top left, y down). The window of width / scale by height / scale
// always lies inside the video frame.
struct CameraFrame {
    double scale = 1;
    double cx = 0;
    double cy = 0;
    bool operator==(const CameraFrame&) const = default;
};

// The pan and zoom that the screen picture follows, precomputed once for every sixtieth of a
// source second from the zoom segments, the pointer track and the kept ranges. The grid is in
// source time but every motion advances by output time, so a cut freezes the camera and a
// faster clip moves it faster per source second.
//
// Immutable after construction: camera(at) may be called from any number of threads at once
// (the preview's rendering thread, export tasks) without locking. Construction is linear in
// grid frames, pointer samples and zooms (plus sorting the zooms).
class CameraTimeline {
  public:
    static constexpr double kGridFPS = 60;

    // `segments` in source seconds (zooms with end <= start or scale <= 1.001 are ignored);
    // `keptRanges` absent or empty means output time equals source time. Never fails: a
    // recording without a usable size gets a single centred frame.
    CameraTimeline(const EventsFile& events, const std::vector<ZoomSegment>& segments,
                   const std::optional<std::vector<KeptRange>>& keptRanges,
                   const CameraMotion& motion = CameraMotion::standard);

    // The camera at a source time, interpolated linearly between the two neighbouring grid
    // frames. Times before 0 (and NaN) give the first frame, times past the grid the last.
    // Constant time, allocates nothing.
    CameraFrame camera(double sourceTime) const;

    // Frame k is the camera at source time k / 60.
    const std::vector<CameraFrame>& frames() const { return frames_; }
    double width() const { return width_; }
    double height() const { return height_; }

    // One zoom per cluster of clicks (clicks less than `clusterGap` apart), from leadIn before
    // its first click (not before 0) to holdAfter after its last (not past the duration), at
    // `maxZoom`, following the pointer. Empty when zooming is off or there are no clicks.
    static std::vector<ZoomSegment> autoSegments(const EventsFile& events,
                                                 const ZoomSettings& settings);

    // How much a circle search examined: the windows it evaluated and the points in them.
    struct CircleSearchWork {
        std::size_t windows = 0;
        std::size_t points = 0;
    };

    // One zoom per circling gesture of the pointer (at least 333 degrees within 1.8 s, closing
    // near its start, of a radius between 2 % and 28 % of the shorter side), from the gesture's
    // start to holdAfter after it, at `scale`, aimed at the circle's centre; the search
    // resumes after the circle's last point. Ignores the zoom switch. Linear in the number of
    // pointer samples, whatever their times: a window spans at most 1.8 s and at most the
    // points such a gesture holds at the tracker's rate. `work`, when given, is added to.
    static std::vector<ZoomSegment> detectCircleZooms(const EventsFile& events, double holdAfter,
                                                      double scale,
                                                      CircleSearchWork* work = nullptr);

    // The zooms a new edit starts with: none when zooming is off; otherwise the circle zooms
    // (hold 1.6 s, scale 2.2) and the click zooms that overlap no circle zoom, sorted stably by
    // start with circle zooms first at equal starts.
    static std::vector<ZoomSegment> initialZoomSegments(const EventsFile& events,
                                                        const ZoomSettings& zoom);

  private:
    std::vector<CameraFrame> frames_;
    double width_ = 0;
    double height_ = 0;
};

}  // namespace vm
