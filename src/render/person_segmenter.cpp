#include "render/person_segmenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/image/blur.h"
#include "platform/image/pixels.h"
#include "render/person_model.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vm {
namespace {

// Guided-filter window radius, in pixels of the backend's answer, and its regularisation
// (in squared brightness, 0 … 1): large enough that flat wall texture is not mistaken for
// an edge, small enough that a hair line against the wall is followed.
constexpr int kGuideRadius = 2;
constexpr double kGuideEpsilon = 0.002;

// A 4-byte B, G, R, A view of a colour image (converted when it has another format).
QImage asBgra(const QImage& frame) {
    switch (frame.format()) {
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB32:
            return frame;
        default:
            return frame.convertToFormat(image::kColorFormat);
    }
}

cv::Mat matOf(const QImage& image, int type) {
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

// A backend's answer as coverage 0 … 1: Alpha8 or grey levels as they are, other formats
// through their alpha.
cv::Mat coverageOf(const QImage& answer) {
    QImage levels = answer;
    if (answer.format() != image::kMaskFormat && answer.format() != QImage::Format_Grayscale8)
        levels = answer.convertToFormat(image::kMaskFormat);
    cv::Mat coverage;
    matOf(levels, CV_8U).convertTo(coverage, CV_32F, 1.0 / 255);
    return coverage;
}

cv::Mat boxMean(const cv::Mat& m) {
    cv::Mat out;
    cv::boxFilter(m, out, -1, cv::Size(2 * kGuideRadius + 1, 2 * kGuideRadius + 1),
                  cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    return out;
}

// The backend's answer brought to the frame's size along the frame's own edges, then
// hardened. A guided filter at the answer's resolution fits, in each small window, the
// coverage as a linear function of the picture's brightness; those fits, upsampled, are
// applied to the full-resolution brightness, so the mask's edge lands on the edge between
// hair or shoulder and the room rather than on a stretched block of the coarse answer.
QImage guidedMask(const QImage& frame, const QImage& answer) {
    const QImage bgra = asBgra(frame);
    cv::Mat grey, brightness;
    cv::cvtColor(matOf(bgra, CV_8UC4), grey, cv::COLOR_BGRA2GRAY);
    grey.convertTo(brightness, CV_32F, 1.0 / 255);
    const cv::Mat p = coverageOf(answer);
    cv::Mat guide;
    cv::resize(brightness, guide, p.size(), 0, 0, cv::INTER_AREA);
    const cv::Mat meanI = boxMean(guide), meanP = boxMean(p);
    const cv::Mat covIP = boxMean(guide.mul(p)) - meanI.mul(meanP);
    const cv::Mat varI = boxMean(guide.mul(guide)) - meanI.mul(meanI);
    const cv::Mat a = covIP / (varI + kGuideEpsilon);
    const cv::Mat b = meanP - a.mul(meanI);
    cv::Mat fullA, fullB;
    cv::resize(boxMean(a), fullA, brightness.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(boxMean(b), fullB, brightness.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat q = fullA.mul(brightness) + fullB;

    static const cv::Mat hardening = [] {
        cv::Mat table(1, 256, CV_8U);
        for (int v = 0; v < 256; ++v)
            table.at<uchar>(v) = PersonSegmenter::harden(std::uint8_t(v));
        return table;
    }();
    cv::Mat levels;
    q.convertTo(levels, CV_8U, 255);
    QImage out = image::makeMask(frame.width(), frame.height());
    cv::Mat target = matOf(out, CV_8U);
    cv::LUT(levels, hardening, target);
    return out;
}

// A frame wider than the backend takes, scaled to that width.
QImage scaledForBackend(const QImage& frame, int width) {
    const int height =
        std::max(1, int(std::lround(frame.height() * double(width) / frame.width())));
    const QImage bgra = asBgra(frame);
    QImage out(width, height, bgra.format());
    cv::Mat target = matOf(out, CV_8UC4);
    cv::resize(matOf(bgra, CV_8UC4), target, target.size(), 0, 0, cv::INTER_AREA);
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
    const QImage input = width > kMaxInputWidth ? scaledForBackend(frame, kMaxInputWidth) : frame;
    const auto answer = backend_->segment(input);
    if (!answer || answer->isNull() || answer->width() <= 0 || answer->height() <= 0)
        return std::nullopt;
    QImage out = guidedMask(frame, *answer);
    image::gaussianBlur(out, edgeSigma(width));
    return out;
}

}  // namespace vm
