#include "render/canvas_geometry.h"

#include <algorithm>
#include <cmath>

namespace vm {

CanvasGeometry CanvasGeometry::make(const CanvasInput& in) {
    CanvasGeometry g;
    g.srcW = in.srcW;
    g.srcH = in.srcH;
    const double chrome = in.chromeBar ? kChromeShare : 0.0;
    const double blockAspect = 1.0 / (in.srcH / in.srcW + chrome);
    const double aspect = !in.background ? blockAspect : in.aspect.value_or(in.srcW / in.srcH);

    // The smallest canvas of that aspect that holds the recording, capped, never scaled up.
    double width = std::max(in.srcH * aspect, in.srcW);
    double height = width / aspect;
    const double longer = std::max(width, height);
    if (in.resolutionCap && longer > *in.resolutionCap) {
        width *= *in.resolutionCap / longer;
        height *= *in.resolutionCap / longer;
    }
    g.canvasW = 2 * static_cast<int>(width / 2);
    g.canvasH = 2 * static_cast<int>(height / 2);
    g.uiScale = g.canvasW / kReferenceWidth;

    const double cw = g.canvasW, ch = g.canvasH;
    g.padding = in.background ? std::min(cw, ch) * in.paddingFraction : 0.0;
    const double availW = std::max(cw - 2 * g.padding, 16.0);
    const double availH = std::max(ch - 2 * g.padding, 16.0);
    double blockW = availW, blockH = availW / blockAspect;
    if (!in.background) {
        blockW = cw;
        blockH = ch;
    } else if (availH < availW / blockAspect) {
        blockH = availH;
        blockW = blockAspect * availH;
    }
    g.block = {(cw - blockW) / 2, (ch - blockH) / 2, blockW, blockH};
    g.chromeHeight = chrome * blockW;
    g.videoRect = {g.block.x, g.block.y, blockW, blockH - g.chromeHeight};
    g.fit = g.videoRect.width / in.srcW;
    g.cornerRadius =
        in.background ? std::min(g.uiScale * in.cornerRadius, std::min(blockW, blockH) / 2) : 0.0;
    return g;
}

Viewport viewportFor(double srcW, double srcH, double z, double cx, double cy) {
    const double w = std::min(srcW, srcW / z);
    const double h = std::min(srcH, srcH / z);
    auto place = [](double start, double limit) {
        return std::min(limit, std::isnan(start) ? 0.0 : std::max(0.0, start));
    };
    return {z, place(cx - w / 2, srcW - w), place((srcH - cy) - h / 2, srcH - h)};
}

CanvasPoint toCanvas(const CanvasGeometry& g, const Viewport& view, double x, double y) {
    const double scale = view.z * g.fit;
    return {g.videoRect.x + (x - view.x) * scale, g.videoRect.y + ((g.srcH - y) - view.y) * scale};
}

ZoomPlacement zoomPlacement(const CanvasGeometry& g, const Viewport& view) {
    const double w = std::min(g.srcW, g.srcW / view.z);
    const double h = std::min(g.srcH, g.srcH / view.z);
    const double scale = view.z * g.fit;
    return {{view.x, view.y, w, h}, {g.videoRect.x, g.videoRect.y, w * scale, h * scale}};
}

}  // namespace vm
