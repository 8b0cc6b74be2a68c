#include "render/person_segmenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/image/blur.h"
#include "platform/image/pixels.h"
#include "render/person_model.h"

namespace vm {
namespace {

// The backend's mask stretched over a frame of width × height with bilinear sampling
// (edges repeated), each pixel hardened on the way.
// A backend's answer as a mask: Alpha8 as it is, a grey image's levels read as coverage.
QImage asMask(const QImage& answer) {
    if (answer.format() == image::kMaskFormat)
        return answer;
    if (answer.format() == QImage::Format_Grayscale8)
        return QImage(answer.constBits(), answer.width(), answer.height(), answer.bytesPerLine(),
                      image::kMaskFormat)
            .copy();
    return answer.convertToFormat(image::kMaskFormat);
}

QImage stretchAndHarden(const QImage& answer, int width, int height) {
    const QImage source = asMask(answer);
    QImage out = image::makeMask(width, height);
    const int sw = source.width(), sh = source.height();
    const double kx = double(sw) / width, ky = double(sh) / height;
    for (int y = 0; y < height; ++y) {
        const double fy = std::clamp((y + 0.5) * ky - 0.5, 0.0, double(sh - 1));
        const int y0 = int(fy), y1 = std::min(y0 + 1, sh - 1);
        const double wy = fy - y0;
        const uchar* row0 = source.constScanLine(y0);
        const uchar* row1 = source.constScanLine(y1);
        uchar* target = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) * kx - 0.5, 0.0, double(sw - 1));
            const int x0 = int(fx), x1 = std::min(x0 + 1, sw - 1);
            const double wx = fx - x0;
            const double top = row0[x0] + (row0[x1] - row0[x0]) * wx;
            const double bottom = row1[x0] + (row1[x1] - row1[x0]) * wx;
            target[x] = PersonSegmenter::harden(uchar(std::lround(top + (bottom - top) * wy)));
        }
    }
    return out;
}

}  // namespace

PersonSegmenter::PersonSegmenter(std::unique_ptr<SegmentationBackend> backend)
    : backend_(backend ? std::move(backend) : std::make_unique<PersonModelBackend>()) {}

std::optional<std::int64_t> PersonSegmenter::keyFor(double t) {
    const double scaled = std::trunc(t * kRate);
    // 2^63 as a double: anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= kLimit || scaled < -kLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

double PersonSegmenter::edgeSigma(int frameWidth) {
    return std::max(frameWidth / 900.0, 1.0);
}

std::uint8_t PersonSegmenter::harden(std::uint8_t coverage) {
    const double v = (coverage / 255.0 - 0.05 - 0.5) * 4 + 0.5;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

std::optional<QImage> PersonSegmenter::mask(const QImage& frame, double t) {
    const auto key = keyFor(t);
    if (!key)
        return std::nullopt;
    std::lock_guard guard(lock_);
    for (const auto& [cachedKey, cachedMask] : cache_)
        if (cachedKey == *key)
            return cachedMask;
    auto made = makeMask(frame);
    if (!made)
        return std::nullopt;
    if (cache_.size() >= kMaxCache)
        cache_.pop_front();
    cache_.emplace_back(*key, *made);
    return made;
}

std::optional<QImage> PersonSegmenter::makeMask(const QImage& frame) {
    const int width = frame.width(), height = frame.height();
    if (frame.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    QImage input = frame;
    if (width > kMaxInputWidth) {
        const int scaledHeight =
            std::max(1, int(std::lround(height * double(kMaxInputWidth) / width)));
        input = frame.scaled(kMaxInputWidth, scaledHeight, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    const auto answer = backend_->segment(input);
    if (!answer || answer->isNull() || answer->width() <= 0 || answer->height() <= 0)
        return std::nullopt;
    QImage out = stretchAndHarden(*answer, width, height);
    image::gaussianBlur(out, edgeSigma(width));
    return out;
}

}  // namespace vm
