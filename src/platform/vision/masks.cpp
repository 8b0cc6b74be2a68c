#include "platform/vision/masks.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vm::vision {
namespace {

// Window radius, in pixels of the coarse map, and the fit's regularisation (in squared
// brightness, 0 … 1): large enough that flat wall texture is not taken for an edge, small
// enough that a hair line against the wall is followed.
constexpr int kRadius = 2;
constexpr float kEpsilon = 0.002f;

cv::Mat matOf(const QImage& image, int type) {
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

cv::Mat boxMean(const cv::Mat& m) {
    cv::Mat out;
    cv::boxFilter(m, out, -1, cv::Size(2 * kRadius + 1, 2 * kRadius + 1), cv::Point(-1, -1), true,
                  cv::BORDER_REPLICATE);
    return out;
}

// Source position of a target pixel centre along one axis (half-pixel centres), split into
// the lower sample, the upper sample and the weight of the upper one.
struct Tap {
    int low, high;
    float weight;
};

std::vector<Tap> taps(int targetSize, int sourceSize) {
    std::vector<Tap> out(static_cast<size_t>(targetSize));
    const double k = double(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
        const double at = std::clamp((i + 0.5) * k - 0.5, 0.0, double(sourceSize - 1));
        const int low = int(at);
        out[size_t(i)] = {low, std::min(low + 1, sourceSize - 1), float(at - low)};
    }
    return out;
}

}  // namespace

QImage asBgra(const QImage& picture) {
    switch (picture.format()) {
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB32:
            return picture;
        default:
            return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

QImage upsampleAlongEdges(const QImage& coverage, const QImage& picture,
                          const std::array<std::uint8_t, 256>& curve) {
    const int width = picture.width(), height = picture.height();
    QImage out(width, height, QImage::Format_Alpha8);
    if (out.isNull() || coverage.isNull())
        return out;
    QImage levels = coverage;
    if (coverage.format() != QImage::Format_Alpha8 &&
        coverage.format() != QImage::Format_Grayscale8)
        levels = coverage.convertToFormat(QImage::Format_Alpha8);
    const QImage bgra = asBgra(picture);

    // The picture's brightness at full size, and at the coverage's size as the guide.
    cv::Mat grey, smallGrey, guide;
    cv::cvtColor(matOf(bgra, CV_8UC4), grey, cv::COLOR_BGRA2GRAY);
    cv::Mat p;
    matOf(levels, CV_8U).convertTo(p, CV_32F, 1.0 / 255);
    cv::resize(grey, smallGrey, p.size(), 0, 0, cv::INTER_AREA);
    smallGrey.convertTo(guide, CV_32F, 1.0 / 255);

    // The fit at the coverage's resolution: q = a × brightness + b in each window.
    const cv::Mat meanI = boxMean(guide), meanP = boxMean(p);
    const cv::Mat covIP = boxMean(guide.mul(p)) - meanI.mul(meanP);
    const cv::Mat varI = boxMean(guide.mul(guide)) - meanI.mul(meanI);
    const cv::Mat a = covIP / (varI + kEpsilon);
    const cv::Mat fitA = boxMean(a), fitB = boxMean(meanP - a.mul(meanI));

    // Full size, row by row: the fits interpolated bilinearly (across first, at the coarse
    // rows, then down per row), applied to each pixel's brightness, through the curve.
    cv::Mat wideA, wideB;
    cv::resize(fitA, wideA, cv::Size(width, p.rows), 0, 0, cv::INTER_LINEAR);
    cv::resize(fitB, wideB, cv::Size(width, p.rows), 0, 0, cv::INTER_LINEAR);
    const std::vector<Tap> down = taps(height, p.rows);
    std::vector<std::int32_t> level(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const Tap& ty = down[size_t(y)];
        const float* a0 = wideA.ptr<float>(ty.low);
        const float* a1 = wideA.ptr<float>(ty.high);
        const float* b0 = wideB.ptr<float>(ty.low);
        const float* b1 = wideB.ptr<float>(ty.high);
        const float w = ty.weight;
        const uchar* brightness = grey.ptr<uchar>(y);
        std::int32_t* __restrict rounded = level.data();
        // Plain arithmetic without branches, so the compiler vectorizes it. The fit stays
        // within a few hundred (|a| is at most the coverage's spread over kEpsilon), so
        // the rounding never leaves the 32-bit range and the limits apply to integers.
        for (int x = 0; x < width; ++x) {
            const float fa = a0[x] + (a1[x] - a0[x]) * w;
            const float fb = b0[x] + (b1[x] - b0[x]) * w;
            const float q = fa * float(brightness[x]) + fb * 255.0f;
            const std::int32_t r = std::int32_t(q + 0.5f);
            rounded[x] = r < 0 ? 0 : (r > 255 ? 255 : r);
        }
        uchar* target = out.scanLine(y);
        for (int x = 0; x < width; ++x)
            target[x] = curve[level[size_t(x)]];
    }
    return out;
}

void softenMask(QImage& mask, double sigma) {
    if (mask.isNull() || mask.format() != QImage::Format_Alpha8 || !(sigma > 0))
        return;
    cv::Mat m(mask.height(), mask.width(), CV_8U, mask.bits(), size_t(mask.bytesPerLine()));
    cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
}

QImage scaledPicture(const QImage& picture, QSize size) {
    const QImage bgra = asBgra(picture);
    QImage out(size, bgra.format());
    if (out.isNull() || bgra.isNull())
        return out;
    cv::Mat target(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    // Averaging areas where the picture shrinks to half or less, so fine detail does not
    // alias; bilinear otherwise.
    const bool shrinks = size.width() * 2 <= bgra.width() && size.height() * 2 <= bgra.height();
    cv::resize(matOf(bgra, CV_8UC4), target, target.size(), 0, 0,
               shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

}  // namespace vm::vision
