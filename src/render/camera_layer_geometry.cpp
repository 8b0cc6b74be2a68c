#include "render/camera_layer_geometry.h"

#include <algorithm>
#include <cmath>

namespace vm {

double popInScale(double camera) {
    return 0.6 + 0.4 * camera;
}

CameraForm cameraForm(double fullFrame) {
    if (fullFrame < 0.001)
        return CameraForm::bubble;
    if (fullFrame > 0.999)
        return CameraForm::fullFrame;
    return CameraForm::morph;
}

std::vector<QPointF> morphPoints(std::span<const QPointF> from, std::span<const QPointF> to,
                                 double k, QPointF centre, double b) {
    const size_t count = std::min(from.size(), to.size());
    std::vector<QPointF> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const QPointF a = centre + (from[i] - centre) * k;
        points.push_back(a + (to[i] - a) * b);
    }
    return points;
}

CanvasRect morphRect(const CanvasRect& bubble, const CanvasRect& full, double k, double b) {
    const CanvasRect r = bubble.scaledAbout(k, bubble.midX(), bubble.midY());
    return {r.x + (full.x - r.x) * b, r.y + (full.y - r.y) * b,
            r.width + (full.width - r.width) * b, r.height + (full.height - r.height) * b};
}

std::optional<double> morphRimOpacity(double borderWidth, double b) {
    const double fade = (1 - b) * (1 - b);
    if (!(borderWidth > 0.25) || !(fade > 0.02))
        return std::nullopt;
    return fade;
}

CanvasRect fillRect(double frameW, double frameH, const CanvasRect& target) {
    const double f = std::max(target.width / frameW, target.height / frameH);
    const double w = frameW * f, h = frameH * f;
    return {target.midX() - w / 2, target.midY() - h / 2, w, h};
}

std::string sceneKey(std::string_view scene, double width, double height) {
    return std::string(scene) + "-" + std::to_string(static_cast<long long>(width)) + "x" +
           std::to_string(static_cast<long long>(height));
}

double backdropBlurSigma(double frameWidth) {
    return frameWidth / 55;
}

}  // namespace vm
