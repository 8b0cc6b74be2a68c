#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "models/events_file.h"
#include "render/canvas_geometry.h"
#include "render/pointer_track.h"

namespace vm {

// The pointer settings of a look.
struct PointerLook {
    double cursorSize = 1.0;       // multiplier of the cursor image's own size
    double cursorSmoothing = 0.5;  // 0 … 1; 0.01 or less draws the raw track
    bool hideCursor = false;
    bool clickRipples = true;
    bool cursorHalo = false;
    bool cursorSpotlight = false;
    double spotlightDim = 0.55;
};

// A cursor picture in recording pixels (already scaled by the capture scale and the cursor
// size) with its hot spot measured from its top-left corner.
struct CursorImage {
    QImage image;
    QPointF hotspot;
};

// The pointer drawn by the composer: the recording leaves the system pointer out of the
// picture, so the smoothed track, clicks and recorded cursor images are prepared once here
// and drawn over each frame's screen content. Immutable after construction; any thread.
class PointerOverlay {
  public:
    // folder: the recording folder holding the recorded cursor images, if any. Unreadable
    // images keep their place as empty pictures so the track's indices stay aligned.
    PointerOverlay(const EventsFile& events, const PointerLook& look,
                   const CanvasGeometry& geometry,
                   const std::optional<std::filesystem::path>& folder);

    // The pointer at a source time in recording pixels (origin top left), or nothing
    // without samples.
    std::optional<PointerPosition> cursorPosition(double t) const;

    // The most ripples one frame draws, however many clicks the log holds in its window.
    static constexpr size_t kMostRipples = 32;

    // The clicks with t − window ≤ time ≤ t, oldest first: at most the kMostRipples newest,
    // and clicks of the log at the same time and place only once.
    std::span<const ClickEvent> recentClicks(double t, double window) const;

    // The cursor picture showing at t: the recorded shape the track names, else the arrow.
    const CursorImage& activeCursor(double t) const;

    // Spotlight, click ripples, halo and cursor, in that order, drawn with `painter` on a
    // canvas image (rows from the top) for the frame at t seen through `view`.
    void draw(QPainter& painter, double t, const Viewport& view) const;

    // The arrow drawn when no recorded shape applies, at `pixelsPerPoint`.
    static CursorImage arrow(double pixelsPerPoint);

  private:
    QPointF onCanvasImage(double x, double y, const Viewport& view) const;
    double newestClickAge(double t) const;

    PointerLook look_;
    const CanvasGeometry& geometry_;
    std::vector<MouseSample> smoothedSamples_;
    std::vector<ClickEvent> sortedClicks_;
    CursorImage cursorImage_;
    std::vector<CursorImage> cursorShapes_;
    std::vector<CursorSample> cursorTrack_;
};

}  // namespace vm
