#include "ui/editor/stage/editor_stage_layout.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

double sanitized(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}

double clampedShare(double share) {
    if (!std::isfinite(share)) {
        return EditorStageLayout::kDefaultFloorFraction;
    }
    return std::clamp(share, EditorStageLayout::kMinFloorFraction,
                      EditorStageLayout::kMaxFloorFraction);
}

}  // namespace

EditorStageLayout::EditorStageLayout(double height, double contentHeight,
                                     std::optional<double> fitHeight, double share)
    : availableHeight(sanitized(height)),
      tracksContentHeight(sanitized(contentHeight)),
      floorFraction(clampedShare(share)) {
    double fitRaw = fitHeight ? sanitized(*fitHeight) : tracksContentHeight;
    fitTracksHeight = std::min(tracksContentHeight, fitRaw);
    double t = stageSpace();
    double requested = std::round(availableHeight * floorFraction);
    double wanted = std::min(t - std::min(kMinTracksViewport, tracksContentHeight),
                             std::max(requested, t - fitTracksHeight));
    playerHeight =
        std::max(0.0, std::floor(std::min(t, std::max(std::min(kMinPlayer, t), wanted))));
    tracksViewportHeight = t - playerHeight;
}

double EditorStageLayout::stageSpace() const {
    return std::max(availableHeight - (kTransportHeight + kSplitterHeight + kSpacing), 0.0);
}

double EditorStageLayout::upperPlayerHeight() const {
    double t = stageSpace();
    return std::max(t - std::min(tracksContentHeight, kMinTracksViewport), std::min(kMinPlayer, t));
}

double EditorStageLayout::floorFractionForPlayerHeight(double height) const {
    if (!std::isfinite(height) || availableHeight <= 1) {
        return floorFraction;
    }
    double x = std::min(std::max(height, 0.0), upperPlayerHeight()) / availableHeight;
    return std::isfinite(x) ? clampedShare(x) : kDefaultFloorFraction;
}

double EditorStageLayout::floorFractionDragging(double startHeight, double translation,
                                                double startFloorFraction) const {
    double t = stageSpace();
    double upper = upperPlayerHeight();
    double candidate =
        std::min(upper, std::max(startHeight + translation, t - tracksContentHeight));
    if (std::abs(candidate - startHeight) < 0.5) {
        double share = clampedShare(startFloorFraction);
        double heightAtShare = std::floor(std::min(
            upper, std::max(t - tracksContentHeight, std::round(availableHeight * share))));
        if (std::abs(heightAtShare - startHeight) < 0.5) {
            return share;
        }
        candidate = startHeight;
    }
    return floorFractionForPlayerHeight(candidate);
}

StageFit StageFit::narrowedTo(double contentHeight) const {
    if (height && contentHeight < *height - 8) {
        return StageFit{contentHeight};
    }
    return *this;
}

}  // namespace vm
