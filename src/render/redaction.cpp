#include "render/redaction.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "image/blur.h"
#include "image/pixellate.h"
#include "models/rgb_color.h"
#include "render/color.h"

namespace vm {
namespace {

constexpr Rgb kBlockColor{0x17 / 255.0, 0x17 / 255.0, 0x1B / 255.0};

bool active(const BlurRegion& region, double t) {
    return region.start <= t && t <= region.end;
}

// The region's box on the frame, widened outwards to whole pixels and clipped to it.
std::optional<QRect> pixelBox(const BlurRegion& r, int width, int height) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
        return std::nullopt;
    const double left = std::max(0.0, std::floor(r.x));
    const double top = std::max(0.0, std::floor(r.y));
    const double right = std::min<double>(width, std::ceil(r.x + r.width));
    const double bottom = std::min<double>(height, std::ceil(r.y + r.height));
    if (right - left < 2 || bottom - top < 2)
        return std::nullopt;
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QImage covering(const QImage& original, const QRect& box, const BlurRegion& region) {
    const double m = std::min(box.width(), box.height());
    const RedactionKernel kernel = redactionKernel(region.style, m, region.effectiveStrength());
    QImage cover = original.copy(box);
    switch (region.style) {
        case RedactStyle::block: {
            const auto color = region.colorHex ? RgbColor::fromHex(*region.colorHex) : std::nullopt;
            cover.fill(color ? Rgb{color->red, color->green, color->blue}.toQColor()
                             : kBlockColor.toQColor());
            break;
        }
        case RedactStyle::pixelate:
            image::pixellate(cover, cover.rect(), kernel.cell);
            break;
        case RedactStyle::blur:
            // Pixellating first breaks up text that a blur alone would leave legible.
            image::pixellate(cover, cover.rect(), kernel.cell);
            image::gaussianBlur(cover, kernel.sigma);
            break;
    }
    return cover;
}

}  // namespace

RedactionKernel redactionKernel(RedactStyle style, double m, double strength) {
    const double s = std::clamp(strength, 0.0, 1.0);
    switch (style) {
        case RedactStyle::blur:
            return {std::max(3.0, m * (0.03 + 0.09 * s)), std::max(5.0, m * (0.05 + 0.12 * s))};
        case RedactStyle::pixelate:
            return {0, std::max(6.0, m * (0.06 + 0.16 * s))};
        case RedactStyle::block:
            break;
    }
    return {};
}

bool redactsAt(std::span<const BlurRegion> regions, double t) {
    return std::any_of(regions.begin(), regions.end(),
                       [t](const BlurRegion& region) { return active(region, t); });
}

void redact(QImage& frame, std::span<const BlurRegion> regions, double t) {
    if (regions.empty() || frame.width() <= 1 || frame.height() <= 1)
        return;
    // Every covering is made before any is drawn, each from the boxes of the frame it needs:
    // the unredacted pixels without a copy of the whole frame.
    std::vector<std::pair<QPoint, QImage>> covers;
    for (const BlurRegion& region : regions) {
        if (!active(region, t))
            continue;
        if (const auto box = pixelBox(region, frame.width(), frame.height()))
            covers.emplace_back(box->topLeft(), covering(frame, *box, region));
    }
    if (covers.empty())
        return;
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [at, cover] : covers)
        painter.drawImage(at, cover);
}

std::vector<RegionFrame> blurFrames(std::span<const BlurRegion> regions, double t,
                                    const CanvasGeometry& g, const Viewport& view) {
    std::vector<RegionFrame> frames;
    const double scale = view.z * g.fit;
    for (const BlurRegion& r : regions) {
        if (!active(r, t))
            continue;
        const double x0 = g.videoRect.x + (r.x - view.x) * scale;
        const double y0 = g.videoRect.y + ((g.srcH - r.y - r.height) - view.y) * scale;
        const double x1 = g.videoRect.x + (r.x + r.width - view.x) * scale;
        const double y1 = g.videoRect.y + ((g.srcH - r.y) - view.y) * scale;
        frames.push_back({r.id, {x0, y0, std::max(x1 - x0, 1.0), std::max(y1 - y0, 1.0)}});
    }
    return frames;
}

}  // namespace vm
