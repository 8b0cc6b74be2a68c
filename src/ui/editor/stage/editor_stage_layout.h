#pragma once

#include <optional>

namespace vm {

// Divides the editor's stage column between the preview and the track viewport, from top
// to bottom: preview, 10 points of spacing, the 28-point transport row, the 16-point
// splitter, the track viewport. Built afresh from the column's size on every layout pass;
// a plain value, no Qt. Heights are points; non-finite or negative inputs count as 0, a
// non-finite share as the default 0.52.
struct EditorStageLayout {
    static constexpr double kTransportHeight = 28;
    static constexpr double kSplitterHeight = 16;
    static constexpr double kSpacing = 10;
    static constexpr double kMinPlayer = 160;
    static constexpr double kMinTracksViewport = 120;
    static constexpr double kDefaultFloorFraction = 0.52;
    static constexpr double kMinFloorFraction = 0.2;
    static constexpr double kMaxFloorFraction = 0.85;

    // `playerFloorFraction`: the stored share of the column the preview asks for;
    // `tracksContentHeight`: the track stack's measured height; `fitHeight`: the track
    // height the stage was last fitted to (absent before the first fit).
    EditorStageLayout(double availableHeight, double tracksContentHeight,
                      std::optional<double> fitHeight, double playerFloorFraction);

    double availableHeight = 0;
    double tracksContentHeight = 0;
    double fitTracksHeight = 0;
    double floorFraction = kDefaultFloorFraction;  // clamped to 0.2 … 0.85
    double playerHeight = 0;                       // whole points
    double tracksViewportHeight = 0;

    // The share that gives the preview the height `height`, bounded so that the track
    // viewport keeps min(content, 120) points; the current share for a non-finite height
    // or a column no higher than 1 point.
    double floorFractionForPlayerHeight(double height) const;
    // The share after a splitter drag of `translation` points (down enlarges the preview)
    // that began at preview height `startHeight` with share `startFloorFraction`. A drag
    // pressing against a bound keeps the start share when that still gives the start height.
    double floorFractionDragging(double startHeight, double translation,
                                 double startFloorFraction) const;

  private:
    double stageSpace() const;
    double upperPlayerHeight() const;
};

// The track height the stage keeps its fit at (absent: fit to the content). The viewport
// never grows past it, so a bar added to the track stack scrolls instead of squeezing the
// preview.
struct StageFit {
    std::optional<double> height;
    bool operator==(const StageFit&) const = default;

    // The fit after the track stack's content changed to `contentHeight`: it narrows to a
    // stack that shrank by more than 8 points and never grows.
    StageFit narrowedTo(double contentHeight) const;
};

}  // namespace vm
